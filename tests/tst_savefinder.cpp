// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Finding saves in the Wine prefixes of a fake home folder.

#include "save_fixture.h"

#include "savefile/launcher_files.h"
#include "savefile/save_finder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace savefile;

namespace {

using Found = QList<QPair<QString, QString>>;  // path below the test folder, label

class FakeHome {
public:
    FakeHome()
    {
        m_root.setAutoRemove(true);
        QFile::setPermissions(m_root.path(), QFileDevice::Permissions(0x7755));
    }
    QString path(const QString& relative = {}) const { return m_root.filePath(relative); }
    QString home() const { return path("home"); }

    // A file and the folders above it.
    void File(const QString& relative, const QByteArray& bytes = MakeSave(2000))
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        WriteFile(path(relative), bytes);
    }
    void Link(const QString& relative, const QString& target)
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile::link(target, path(relative));
    }
    void Age(const QString& relative, int daysAgo)
    {
        const timespec when[2] = {{time(nullptr) - daysAgo * 86400, 0}, {time(nullptr) - daysAgo * 86400, 0}};
        utimensat(AT_FDCWD, QFile::encodeName(path(relative)).constData(), when, 0);
    }
    // Everything found, paths made relative, in the finder's order.
    Found Find(const QString& winePrefix = {}) const
    {
        FinderOptions options;
        options.home = QFile::encodeName(home()).toStdString();
        options.winePrefix = QFile::encodeName(winePrefix).toStdString();
        Found found;
        for (const FoundSave& save : FindSaves(options)) {
            const QString file = QDir(path()).relativeFilePath(QString::fromStdString(save.path));
            found.append({file, QString::fromStdString(save.label)});
        }
        return found;
    }

private:
    QTemporaryDir m_root;
};

}  // namespace

class TestSaveFinder : public QObject {
    Q_OBJECT

private slots:
    void steamLibraries_data();
    void steamLibraries();
    void lutrisPrefix_data();
    void lutrisPrefix();
    void heroicPrefixes_data();
    void heroicPrefixes();

    void findsEveryLauncher();
    void walksOnlyWhatItShould();
    void skipsUnreadableFolders();
    void newestFirstAndLabelsApart();
    void stopsAtTheBudget();
};

void TestSaveFinder::steamLibraries_data()
{
    QTest::addColumn<QByteArray>("vdf");
    QTest::addColumn<QStringList>("paths");
    QTest::newRow("two libraries") << QByteArray(R"("libraryfolders"
{
	"0"
	{
		"path"		"/home/p/.local/share/Steam"
		"label"		""
		"apps" { "2000" "123" }
	}
	// a second disk
	"1"
	{
		"PATH"		"/mnt/games/Steam \"Library\""
	}
})") << QStringList{"/home/p/.local/share/Steam", "/mnt/games/Steam \"Library\""};
    QTest::newRow("old layout") << QByteArray("\"LibraryFolders\" { \"TimeNextStatsReport\" \"1\" \"1\" \"/mnt/old\" }")
                                << QStringList();
    QTest::newRow("cut off") << QByteArray("\"libraryfolders\" { \"0\" { \"path\" \"/mnt/a") << QStringList();
    QTest::newRow("binary") << QByteArray("\x00\x01\"path\x00\xff", 7) << QStringList();
}

void TestSaveFinder::steamLibraries()
{
    QFETCH(QByteArray, vdf);
    QFETCH(QStringList, paths);
    QStringList got;
    for (const std::string& path : SteamLibraryPaths(std::string_view(vdf.constData(), vdf.size())))
        got << QString::fromStdString(path);
    QCOMPARE(got, paths);
}

void TestSaveFinder::lutrisPrefix_data()
{
    QTest::addColumn<QByteArray>("yml");
    QTest::addColumn<QString>("prefix");  // empty for none
    QTest::newRow("plain") << QByteArray("game:\n  exe: x.exe\n  prefix: /home/p/Games/diablo\nwine: {}\n")
                           << "/home/p/Games/diablo";
    QTest::newRow("quoted") << QByteArray("game:\n  prefix: '/home/p/My Games/d # 1'\n") << "/home/p/My Games/d # 1";
    QTest::newRow("comment") << QByteArray("game:\r\n  prefix: ~/Games/d   # set by hand\r\n") << "~/Games/d";
    QTest::newRow("none") << QByteArray("game:\n  exe: x.exe\n") << "";
    QTest::newRow("empty") << QByteArray("game:\n  prefix:\n") << "";
}

void TestSaveFinder::lutrisPrefix()
{
    QFETCH(QByteArray, yml);
    QFETCH(QString, prefix);
    QCOMPARE(QString::fromStdString(LutrisPrefix(yml.toStdString()).value_or("")), prefix);
}

void TestSaveFinder::heroicPrefixes_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("prefixes");
    QTest::newRow("one game") << QByteArray(R"({"Diablo": {"winePrefix": "\/home\/p\/Games\/Heroic\/Prefixes\/Diablo", "wineVersion": {"bin": "x"}}})")
                              << QStringList{"/home/p/Games/Heroic/Prefixes/Diablo"};
    QTest::newRow("escapes") << QByteArray(R"({"a": {"winePrefix" : "/h/Caf\u00e9 \"x\" \ud83d\ude00"}, "b": {"winePrefix": ""}})")
                             << QStringList{QString::fromUtf8("/h/Café \"x\" 😀")};
    QTest::newRow("as a value") << QByteArray(R"({"note": "winePrefix", "x": 1})") << QStringList();
    QTest::newRow("cut off") << QByteArray(R"({"a": {"winePrefix": "/h/cut)") << QStringList();
    QTest::newRow("bad escape") << QByteArray(R"({"a": {"winePrefix": "/h/\q"}})") << QStringList();
}

void TestSaveFinder::heroicPrefixes()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, prefixes);
    QStringList got;
    for (const std::string& prefix : HeroicPrefixes(json.toStdString()))
        got << QString::fromStdString(prefix);
    QCOMPARE(got, prefixes);
}

void TestSaveFinder::findsEveryLauncher()
{
    FakeHome fake;
    const QString save = "/drive_c/Diablo/Save/Game00.sav";
    fake.File("wineprefix" + save);
    fake.File("home/.wine/drive_c/GOG Games/Diablo/save/game00.SAV");
    fake.File("home/.local/share/wineprefixes/hellfire" + save);
    // Steam: ~/.steam/steam is a link to the real folder, whose library list
    // names a second library; and the Flatpak's own folder.
    fake.File("home/.local/share/Steam/steamapps/compatdata/2000/pfx" + save);
    fake.Link("home/.steam/steam", fake.path("home/.local/share/Steam"));
    fake.File("home/.local/share/Steam/steamapps/libraryfolders.vdf",
              "\"libraryfolders\" { \"0\" { \"path\" \"" + QFile::encodeName(fake.path("library2")) + "\" } }");
    fake.File("library2/steamapps/compatdata/3000/pfx" + save);
    fake.File("home/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/4000/pfx" + save);
    // Lutris: its games folder, and a game file naming a prefix elsewhere.
    fake.File("home/Games/diablo" + save);
    fake.File("home/.config/lutris/games/hellfire-123.yml",
              "game:\n  prefix: " + QFile::encodeName(fake.path("lutris/hellfire")) + "\n");
    fake.File("lutris/hellfire" + save);
    fake.File("home/.config/lutris/games/broken.yml", QByteArray("\x00\xff prefix: [\n", 14));
    // Heroic: its prefixes folder, and game configurations (native, Flatpak).
    fake.File("home/Games/Heroic/Prefixes/Diablo" + save);
    fake.File("home/.config/heroic/GamesConfig/abc.json",
              "{\"abc\": {\"winePrefix\": \"" + QFile::encodeName(fake.path("heroic/Diablo")) + "\"}}");
    fake.File("heroic/Diablo/pfx" + save);
    fake.File("home/.var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig/def.json",
              "{\"def\": {\"winePrefix\": \"" + QFile::encodeName(fake.path("heroic-flatpak/Hellfire")) + "\"}}");
    fake.File("heroic-flatpak/Hellfire" + save);
    fake.File("home/.config/heroic/GamesConfig/broken.json", "{\"x\": {\"winePrefix\": ");
    fake.File("home/.local/share/bottles/bottles/Diablo" + save);
    fake.File("home/.var/app/com.usebottles.bottles/data/bottles/bottles/Hellfire" + save);
    fake.File("home/PortProton/data/prefixes/DEFAULT" + save);
    fake.File("home/.local/share/PortProton/data/prefixes/WINE" + save);
    fake.File("home/.PlayOnLinux/wineprefix/Diablo" + save);

    Found found = fake.Find(fake.path("wineprefix"));
    std::sort(found.begin(), found.end());
    const Found expected{
        {"heroic-flatpak/Hellfire" + save, "Heroic Hellfire: Diablo"},
        {"heroic/Diablo/pfx" + save, "Heroic Diablo: Diablo"},
        {"home/.PlayOnLinux/wineprefix/Diablo" + save, "PlayOnLinux Diablo: Diablo"},
        {"home/.local/share/PortProton/data/prefixes/WINE" + save, "PortProton WINE: Diablo"},
        {"home/.local/share/Steam/steamapps/compatdata/2000/pfx" + save, "Steam 2000: Diablo"},
        {"home/.local/share/bottles/bottles/Diablo" + save, "Bottles Diablo: Diablo"},
        {"home/.local/share/wineprefixes/hellfire" + save, "Wine hellfire: Diablo"},
        {"home/.var/app/com.usebottles.bottles/data/bottles/bottles/Hellfire" + save, "Bottles Hellfire: Diablo"},
        {"home/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/4000/pfx" + save,
         "Steam 4000: Diablo"},
        {"home/.wine/drive_c/GOG Games/Diablo/save/game00.SAV", "Wine .wine: Diablo"},
        {"home/Games/Heroic/Prefixes/Diablo" + save, "Heroic Diablo: Diablo (2)"},
        {"home/Games/diablo" + save, "Lutris diablo: Diablo"},
        {"home/PortProton/data/prefixes/DEFAULT" + save, "PortProton DEFAULT: Diablo"},
        {"library2/steamapps/compatdata/3000/pfx" + save, "Steam 3000: Diablo"},
        {"lutris/hellfire" + save, "Lutris hellfire: Diablo"},
        {"wineprefix" + save, "Wine wineprefix: Diablo"},
    };
    QCOMPARE(found, expected);
}

void TestSaveFinder::walksOnlyWhatItShould()
{
    FakeHome fake;
    const QString drive = "home/.wine/drive_c/";
    fake.File(drive + "a/b/c/d/e/Save/Game00.sav");     // six folders down: found
    fake.File(drive + "a/b/c/d/e/f/Save/Game00.sav");   // seven: too deep
    fake.File(drive + "Diablo/Save/Game01.sav");        // another name
    fake.File(drive + "Diablo/Saves/Game00.sav");       // another folder
    fake.File(drive + "Diablo/Game00.sav");             // not in a Save folder
    fake.File("outside/Save/Game00.sav");
    fake.Link(drive + "linked", fake.path("outside"));  // a link to a folder of saves
    fake.Link(drive + "Diablo/Save/Game00.sav", fake.path("outside/Save/Game00.sav"));  // a linked save
    fake.Link(drive + "loop", "..");                     // a link loop
    fake.Link("home/.wine/dosdevices/z:", "/");
    QDir().mkpath(fake.path(drive + "Save"));
    QDir().mkpath(fake.path(drive + "Save/Game00.sav"));  // a folder by the name
    fake.File(drive + "Save/game00.sav.txt");

    QCOMPARE(fake.Find(), (Found{{drive + "a/b/c/d/e/Save/Game00.sav", "Wine .wine: e"}}));
}

void TestSaveFinder::skipsUnreadableFolders()
{
    FakeHome fake;
    fake.File("home/.wine/drive_c/Locked/Save/Game00.sav");
    fake.File("home/.wine/drive_c/Open/Save/Game00.sav");
    QVERIFY(QFile::setPermissions(fake.path("home/.wine/drive_c/Locked"), QFileDevice::Permissions()));
    const Found expected{{"home/.wine/drive_c/Open/Save/Game00.sav", "Wine .wine: Open"}};
    if (getuid() != 0) {
        QCOMPARE(fake.Find(), expected);
    } else {
        // Root reads every folder; somebody else cannot.
        const int code = RunAsNobody([&] { return fake.Find() == expected ? 0 : 1; });
        QCOMPARE(code, 0);
    }
    QFile::setPermissions(fake.path("home/.wine/drive_c/Locked"), QFileDevice::Permissions(0x7700));
}

void TestSaveFinder::newestFirstAndLabelsApart()
{
    FakeHome fake;
    fake.File("home/.wine/drive_c/Diablo/Save/Game00.sav");
    fake.File("home/.wine/drive_c/Hellfire/Save/Game00.sav");
    fake.File("home/.wine/drive_c/x/Diablo/Save/Game00.sav");
    fake.Age("home/.wine/drive_c/Diablo/Save/Game00.sav", 3);
    fake.Age("home/.wine/drive_c/Hellfire/Save/Game00.sav", 1);
    fake.Age("home/.wine/drive_c/x/Diablo/Save/Game00.sav", 2);
    QCOMPARE(fake.Find(), (Found{{"home/.wine/drive_c/Hellfire/Save/Game00.sav", "Wine .wine: Hellfire"},
                                 {"home/.wine/drive_c/x/Diablo/Save/Game00.sav", "Wine .wine: Diablo"},
                                 {"home/.wine/drive_c/Diablo/Save/Game00.sav", "Wine .wine: Diablo (2)"}}));
}

void TestSaveFinder::stopsAtTheBudget()
{
    FakeHome fake;
    fake.File("home/.wine/drive_c/Diablo/Save/Game00.sav");
    FinderOptions options;
    options.home = QFile::encodeName(fake.home()).toStdString();
    QCOMPARE(FindSaves(options).size(), 1u);
    options.budget = std::chrono::seconds(-1);
    QCOMPARE(FindSaves(options).size(), 0u);
}

QTEST_GUILESS_MAIN(TestSaveFinder)
#include "tst_savefinder.moc"

// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Finding saves in the Wine prefixes of a fake home folder.

#include "save_fixture.h"

#include "finder/launcher_files.h"
#include "finder/save_finder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace finder;

namespace {

using Found = QList<QPair<QString, QString>>;  // path below the test folder, label

// A throwaway folder with a home folder inside it. The helpers take paths relative to the test
// folder, not to the home, so a test can also put prefixes and games outside the home and see
// whether a launcher file leads there. Tests first build files with File, Link and Age, then run
// Find.
class FakeHome {
public:
    FakeHome()
    {
        m_root.setAutoRemove(true);
        // Read and search rights for everybody: Qt makes the folder for its owner alone, and
        // skipsUnreadableFolders, when run as root, searches it as another user, who could not get
        // in otherwise.
        QFile::setPermissions(m_root.path(), QFileDevice::Permissions(0x7755));
    }
    // With no argument this is the test folder itself. An absolute path gives an empty string, so
    // callers must pass relative ones.
    QString path(const QString& relative = {}) const { return m_root.filePath(relative); }
    QString home() const { return path("home"); }

    // A file and the folders above it.
    void File(const QString& relative, const QByteArray& bytes = MakeSave(2000))
    {
        // Existing folders are left as they are, so a test may write its files in whatever order
        // it likes.
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        WriteFile(path(relative), bytes);
    }
    // The target is stored as given: a full path for most callers, while a relative one such as
    // ".." is resolved from the folder that holds the link.
    void Link(const QString& relative, const QString& target)
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile::link(target, path(relative));
    }
    // Sets both the access and the modification time. The nanoseconds are zero, so files aged by
    // the same number of days within one second get equal times, which is what the tie cases need.
    void Age(const QString& relative, int daysAgo)
    {
        const timespec when[2] = {{time(nullptr) - daysAgo * 86400, 0}, {time(nullptr) - daysAgo * 86400, 0}};
        utimensat(AT_FDCWD, QFile::encodeName(path(relative)).constData(), when, 0);
    }
    // The full path in the file system's own encoding, ready to be pasted into a launcher file.
    QByteArray Bytes(const QString& relative) const { return QFile::encodeName(path(relative)); }
    // Options that look at the fake home instead of the real one. Unlike the other helpers, this
    // takes winePrefix as a full path. Clock, stop flag and callback stay at their defaults for
    // the test to replace.
    FinderOptions Options(const QString& winePrefix = {}) const
    {
        FinderOptions options;
        options.home = QFile::encodeName(home()).toStdString();
        options.winePrefix = QFile::encodeName(winePrefix).toStdString();
        options.budget = std::chrono::minutes(1);  // a loaded machine must not lose saves
        return options;
    }
    // Takes the random name of the test folder out of the results, so that they can be compared
    // with fixed lists. The order is kept, because some tests check it.
    Found Relative(const std::vector<FoundSave>& saves) const
    {
        Found found;
        for (const FoundSave& save : saves) {
            const QString file = QDir(path()).relativeFilePath(QFile::decodeName(save.path.c_str()));
            found.append({file, QString::fromStdString(save.label)});
        }
        return found;
    }
    // Everything found, paths made relative, in the finder's order.
    Found Find(const QString& winePrefix = {}) const { return Relative(FindSaves(Options(winePrefix))); }
    // For tests that change the options first, for instance the clock, the budget or the stop
    // flag.
    Found Find(const FinderOptions& options) const { return Relative(FindSaves(options)); }

private:
    // Removes the folder and what is in it when the FakeHome goes, so every test and every data
    // row starts from nothing.
    QTemporaryDir m_root;
};

// A clock that moves on by one millisecond each time it is read.
class TickingClock {
public:
    // The first read gives 1 ms, the second 2 ms. A budget in milliseconds thus becomes a number
    // of reads, whatever the speed of the machine.
    Clock::time_point operator()() const { return Clock::time_point(std::chrono::milliseconds(++*m_reads)); }
    int reads() const { return *m_reads; }

private:
    // Shared between copies: the options hold a copy of the clock, and the test still reads the
    // count from the one it kept.
    std::shared_ptr<int> m_reads = std::make_shared<int>(0);
};

// Counts the files opened in a folder while it lives.
class OpenCounter {
public:
    // Non-blocking, so that reading an empty queue fails at once and ends the loop in filesOpened
    // instead of hanging the test.
    explicit OpenCounter(const QString& folder) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        // The folder must exist by now, and what was opened before this point is not seen. Tests
        // therefore write their files first and make the counter just before the search. Files in
        // folders further down are not reported.
        inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN);
    }
    ~OpenCounter() { close(m_fd); }
    // Reading empties the queue, so a second call would count just what was opened since the
    // first.
    int filesOpened() const
    {
        int opened = 0;
        // Aligned for inotify_event, since the bytes are read through a pointer of that type
        // below.
        alignas(inotify_event) char buffer[64 * 1024];
        // A read hands over whole events, as many as fit, so no event is split between two rounds.
        for (ssize_t got; (got = read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // Listing the folder opens it too: that event carries no name, so its len is 0.
                // Folders inside it are marked IN_ISDIR. Neither counts as a file.
                opened += event->len > 0 && !(event->mask & IN_ISDIR);
                // Events vary in size: len is the room taken by the name with its padding, so this
                // lands on the start of the next event.
                at += sizeof(inotify_event) + event->len;
            }
        }
        return opened;
    }

private:
    int m_fd;
};

// Steam's binary shortcuts file; each game's program is `exe` and it starts
// in `startDir`, both quoted as Steam quotes them.
QByteArray ShortcutsVdf(const QList<QPair<quint32, QByteArray>>& shortcuts, const QByteArray& nameKey = "AppName",
                        const QByteArray& exe = "/games/x.exe", const QByteArray& startDir = "/games/")
{
    // The zero byte has to come from an array: a zero inside a string literal would end the text
    // there when it is appended.
    const QByteArray nul(1, '\0');
    // Every entry is a type byte, a name ended by a zero, and a value. Type 0 opens a block, and a
    // byte 8 closes it further down.
    QByteArray vdf = nul + "shortcuts" + nul;
    for (qsizetype index = 0; index < shortcuts.size(); ++index) {
        const quint32 id = shortcuts[index].first;
        vdf += nul + QByteArray::number(index) + nul;
        // The literal is in two parts because "a" is a hex digit and would otherwise be read as
        // part of the \x02 escape. The same goes for "Exe" and "0" below.
        vdf += "\x02" "appid" + nul;
        // The id goes in as four bytes, lowest first: 17 becomes 11 00 00 00 and 3123456789, which
        // is BA2C2B15 in hex, becomes 15 2B 2C BA.
        for (int byte = 0; byte < 4; ++byte)
            vdf += char(id >> (8 * byte) & 0xFF);
        vdf += "\x01" + nameKey + nul + shortcuts[index].second + nul;
        vdf += "\x01" "Exe" + nul + "\"" + exe + "\"" + nul;
        vdf += "\x01" "StartDir" + nul + "\"" + startDir + "\"" + nul;
        // A value of eight bytes that the reader must step over to reach the next entry. The
        // "unknown type" row of steamShortcuts_data changes this very type byte, so the two must
        // be kept in step.
        vdf += "\x07" "LastPlayTime64" + nul + QByteArray(8, '\x01');
        // A block within the shortcut, closed by its own 8: a reader that took this for the end of
        // the shortcut would go wrong on the next one.
        vdf += nul + "tags" + nul + "\x01" "0" + nul + "favorite" + nul + "\x08";
        vdf += "\x08";
    }
    // The first 8 closes the "shortcuts" block, the second the file.
    return vdf + "\x08\x08";
}

}  // namespace

// Qt Test runs each private slot as a test, and takes a slot with the same name plus _data as the
// source of its rows. The first tests feed text straight to the launcher file readers; the later
// ones build a FakeHome and run the whole search over it.
class TestSaveFinder : public QObject {
    Q_OBJECT

private slots:
    void steamLibraries_data();
    void steamLibraries();
    void steamShortcuts_data();
    void steamShortcuts();
    void gamesAddedToSteam_data();
    void gamesAddedToSteam();
    void lutrisGame_data();
    void lutrisGame();
    void jsonStrings_data();
    void jsonStrings();

    void generatedHomes_data();
    void generatedHomes();
    void findsEveryLauncherOnce();
    void mostLikelyPlacesFirst();
    void walksOnlyWhatItShould();
    void neverThroughASwappedFolder();
    void skipsUnreadableFolders();
    void newestFirstAndLabelsApart();
    void deadlineInsideAFolder();
    void stopsWhenAsked();
    void budgetCoversLauncherFiles();
    void oversizedAndManyLauncherFiles_data();
    void oversizedAndManyLauncherFiles();
};

// The first row has the key in capitals, an escaped quote and a comment between blocks, which all
// have to be read. The damaged and foreign files must give an empty list rather than a guess.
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
    // Here the library's number leads straight to a path instead of to a block with a "path" in
    // it, and such an entry is not taken.
    QTest::newRow("old layout") << QByteArray("\"LibraryFolders\" { \"TimeNextStatsReport\" \"1\" \"1\" \"/mnt/old\" }")
                                << QStringList();
    // The text ends within the quoted path, so "/mnt/a" may be half a name and must not be
    // returned.
    QTest::newRow("cut off") << QByteArray("\"libraryfolders\" { \"0\" { \"path\" \"/mnt/a") << QStringList();
    // The length is given because the data start with a zero byte, where a plain conversion from a
    // literal would stop.
    QTest::newRow("binary") << QByteArray("\x00\x01\"path\x00\xff", 7) << QStringList();
}

// The view is made with an explicit size, so zero bytes reach the reader. The comparison covers
// the order of the libraries as well.
void TestSaveFinder::steamLibraries()
{
    QFETCH(QByteArray, vdf);
    QFETCH(QStringList, paths);
    QStringList got;
    for (const std::string& path : SteamLibraryPaths(std::string_view(vdf.constData(), vdf.size())))
        got << QString::fromStdString(path);
    QCOMPARE(got, paths);
}

void TestSaveFinder::steamShortcuts_data()
{
    QTest::addColumn<QByteArray>("vdf");
    QTest::addColumn<QStringList>("shortcuts");  // "id=name exe startdir"
    // The first id is above 2147483647, so it comes out right only if it is handled as unsigned;
    // the second name has a letter of two bytes in UTF-8.
    const QByteArray two = ShortcutsVdf({{3123456789u, "Diablo (GOG)"}, {17, QByteArray("Caf\xc3\xa9")}});
    const QString paths = " /games/x.exe /games/";
    QTest::newRow("two") << two << QStringList{"3123456789=Diablo (GOG)" + paths, QString::fromUtf8("17=Café") + paths};
    QTest::newRow("older key") << ShortcutsVdf({{5, "Hellfire"}}, "appname") << QStringList{"5=Hellfire" + paths};
    // Cut within the second name: the first shortcut is complete and is kept, the second is
    // dropped.
    QTest::newRow("cut off") << two.left(two.indexOf("Caf")) << QStringList{"3123456789=Diablo (GOG)" + paths};
    // The quotes around the paths are taken off, the spaces inside stay, and a folder without a
    // final slash is not given one.
    QTest::newRow("paths with spaces") << ShortcutsVdf({{6, "D"}}, "AppName", "/my games/d/Diablo.exe", "/my games/d")
                                       << QStringList{"6=D /my games/d/Diablo.exe /my games/d"};
    // Both shortcuts get the unknown type. It comes before the end of the first one, so not even
    // that is reported.
    QTest::newRow("unknown type") << QByteArray(two).replace("\x07LastPlay", "\x0bLastPlay")
                                  << QStringList();
    QTest::newRow("text") << QByteArray("\"shortcuts\" { }") << QStringList();
}

// Puts each shortcut into one line of text, so that a failure shows id, name and both paths
// together.
void TestSaveFinder::steamShortcuts()
{
    QFETCH(QByteArray, vdf);
    QFETCH(QStringList, shortcuts);
    QStringList got;
    for (const SteamShortcut& shortcut : SteamShortcuts(std::string_view(vdf.constData(), vdf.size())))
        got << QString::number(shortcut.appId) + "=" + QString::fromStdString(shortcut.name) + " "
                + QString::fromStdString(shortcut.exe) + " " + QString::fromStdString(shortcut.startDir);
    QCOMPARE(got, shortcuts);
}

// Two rules meet here: how far below the game's folder a save may lie, and what a folder known
// from StartDir alone is good for.
void TestSaveFinder::gamesAddedToSteam_data()
{
    QTest::addColumn<QString>("save");    // below the game's folder, outside any prefix
    QTest::addColumn<QString>("program");  // the shortcut's Exe, below the test folder
    QTest::addColumn<QString>("startDir");
    QTest::addColumn<bool>("found");
    const QString exe = "Games/diablo-gog/Diablo.exe";
    QTest::newRow("beside the program") << "Game00.sav" << exe << "" << true;
    QTest::newRow("in Save") << "Save/Game00.sav" << exe << "" << true;
    // The folders a, b and Save make three, the deepest that is still searched; the next row has
    // one more and must find nothing.
    QTest::newRow("three down") << "a/b/Save/Game00.sav" << exe << "" << true;
    QTest::newRow("four down") << "a/b/c/Save/Game00.sav" << exe << "" << false;
    QTest::newRow("named by StartDir only") << "Save/Game00.sav" << "" << "Games/diablo-gog" << true;
    // A save right beside the program counts when Exe names that program. With StartDir alone the
    // same save is passed over, while one in a Save folder, as in the row above, is found.
    QTest::newRow("beside, named by StartDir only") << "Game00.sav" << "" << "Games/diablo-gog" << false;
}

void TestSaveFinder::gamesAddedToSteam()
{
    // A game added to Steam by hand, installed outside any prefix: its
    // folder is searched as an install folder, and labelled with its name.
    QFETCH(QString, save);
    QFETCH(QString, program);
    QFETCH(QString, startDir);
    QFETCH(bool, found);
    FakeHome fake;
    fake.File("Games/diablo-gog/" + save);
    fake.File("Games/diablo-gog/Diablo.exe", "MZ");
    // An empty column has to stay empty: Bytes of an empty path is the test folder itself, and the
    // shortcut would then name that whole folder.
    const QByteArray exe = program.isEmpty() ? QByteArray() : fake.Bytes(program);
    const QByteArray start = startDir.isEmpty() ? QByteArray() : fake.Bytes(startDir);
    fake.File("home/.local/share/Steam/userdata/1234/config/shortcuts.vdf",
              ShortcutsVdf({{3123456789u, "Diablo (GOG)"}}, "AppName", exe, start));
    const Found expected = found ? Found{{"Games/diablo-gog/" + save, "Diablo (GOG) \u2014 Steam"}} : Found{};
    QCOMPARE(fake.Find(), expected);
}

// Expected values stand in the order prefix, exe, working_dir, whatever their order in the file. A
// key that is missing or cannot be read gives an empty string.
void TestSaveFinder::lutrisGame_data()
{
    QTest::addColumn<QByteArray>("yml");
    QTest::addColumn<QStringList>("game");  // prefix, exe, working_dir
    QTest::newRow("plain") << QByteArray("game:\n  exe: /g/d/Diablo.exe\n  prefix: /home/p/Games/diablo\nwine: {}\n")
                           << QStringList{"/home/p/Games/diablo", "/g/d/Diablo.exe", ""};
    // A # within quotes belongs to the value, one after the closing quote starts a comment. In
    // double quotes a backslash escapes a quote; in single quotes, as the next row shows, a quote
    // is doubled.
    QTest::newRow("quoted") << QByteArray("game:\n  prefix: '/home/p/My Games/d # 1'\n  working_dir: \"/g/\\\"d\\\"\" # x\n")
                            << QStringList{"/home/p/My Games/d # 1", "", "/g/\"d\""};
    QTest::newRow("quote in quotes") << QByteArray("game:\n  prefix: '/g/it''s'\n") << QStringList{"/g/it's", "", ""};
    // A quote that is never closed makes the value unusable, so it comes back empty instead of as
    // "/g/open".
    QTest::newRow("one quote") << QByteArray("game:\n  prefix: '/g/open\n") << QStringList{"", "", ""};
    // Windows line ends are not part of the value. The reader leaves "~/" as it is; turning it
    // into the home folder comes later in the search, as the "Lutris config" rows of
    // generatedHomes check.
    QTest::newRow("comment") << QByteArray("game:\r\n  prefix: ~/Games/d   # set by hand\r\n")
                             << QStringList{"~/Games/d", "", ""};
    QTest::newRow("tab comment") << QByteArray("game:\n  prefix: /g/d\t# set by hand\n") << QStringList{"/g/d", "", ""};
    // Without a blank before it, a # is an ordinary character of the name.
    QTest::newRow("hash inside") << QByteArray("game:\n  prefix: /g/Diablo#1 (hell#fire)\n")
                                 << QStringList{"/g/Diablo#1 (hell#fire)", "", ""};
    // The same keys occur in blocks before and after "game", and neither may replace the value
    // from "game".
    QTest::newRow("other blocks") << QByteArray("system:\n  prefix: /not/this\ngame:\n  prefix: /g/d\nwine:\n  exe: /not/wine\n")
                                  << QStringList{"/g/d", "", ""};
    QTest::newRow("none") << QByteArray("game:\n  args: x\n") << QStringList{"", "", ""};
    // A key with nothing after it, or just a comment, is empty; the following line must not be
    // taken for its value.
    QTest::newRow("empty") << QByteArray("game:\n  prefix:\n  exe: # none\n") << QStringList{"", "", ""};
}

void TestSaveFinder::lutrisGame()
{
    QFETCH(QByteArray, yml);
    QFETCH(QStringList, game);
    const LutrisGame read = ReadLutrisGame(yml.toStdString());
    // The extra parentheses keep the commas inside the braces from being read as further arguments
    // of the macro.
    QCOMPARE((QStringList{QString::fromStdString(read.prefix), QString::fromStdString(read.exe),
                          QString::fromStdString(read.workingDir)}),
             game);
}

void TestSaveFinder::jsonStrings_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("values");
    // JSON allows a slash to be written as "\/", and the path has to come out with plain slashes.
    QTest::newRow("game configuration")
        << QByteArray(R"({"Diablo": {"winePrefix": "\/home\/p\/Games\/Heroic\/Prefixes\/Diablo", "wineVersion": {"bin": "x"}}})")
        << "winePrefix" << QStringList{"/home/p/Games/Heroic/Prefixes/Diablo"};
    QTest::newRow("escapes") << QByteArray(R"({"a": {"winePrefix" : "/h/Caf\u00e9 \"x\" \ud83d\ude00"}, "b": {"winePrefix": ""}})")
                             << "winePrefix" << QStringList{QString::fromUtf8("/h/Café \"x\" 😀")};
    // The key is found at any depth, in arrays too, and the values come in the order of the file.
    QTest::newRow("GOG installed") << QByteArray(R"({"installed": [{"platform": "windows", "install_path": "/g/Diablo"},
        {"install_path": "/g/Hellfire", "appName": "2"}]})") << "install_path" << QStringList{"/g/Diablo", "/g/Hellfire"};
    QTest::newRow("Epic installed") << QByteArray(R"({"Fortnite": {"app_name": "x", "install_path": "/g/F", "title": "F"}})")
                                    << "install_path" << QStringList{"/g/F"};
    // The text matches, but here it is a value and not a key, so the string after it must not be
    // picked up.
    QTest::newRow("as a value") << QByteArray(R"({"note": "winePrefix", "x": 1})") << "winePrefix" << QStringList();
    QTest::newRow("cut off") << QByteArray(R"({"a": {"winePrefix": "/h/cut)") << "winePrefix" << QStringList();
    // One bad escape spoils the whole value; no shortened path such as "/h/" may come back.
    QTest::newRow("bad escape") << QByteArray(R"({"a": {"winePrefix": "/h/\q"}})") << "winePrefix" << QStringList();
}

void TestSaveFinder::jsonStrings()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, key);
    QFETCH(QStringList, values);
    QStringList got;
    for (const std::string& value : JsonStringsOf(json.toStdString(), key.toStdString()))
        got << QString::fromStdString(value);
    QCOMPARE(got, values);
}

namespace {

// Makes prefix number `k` of a launcher in a fake home: returns where its
// drive_c is, and sets how the finder names the prefix.
QString MakePrefix(FakeHome& fake, const QString& launcher, int k, QString& name)
{
    const QString n = QString::number(k);
    // App ids start at 2000, so for k = 11 the prefix lies in compatdata/2011 and is named "Steam
    // 2011".
    const QString app = QString::number(2000 + k);
    // The usual name, such as "Wine p3". Launchers with several layouts replace it below, because
    // the finder does not tell the layouts apart in its labels.
    name = launcher + " p" + n;
    QString prefix;
    if (launcher == "Wine") {
        prefix = "home/.local/share/wineprefixes/p" + n;
    } else if (launcher.startsWith("Steam")) {
        name = "Steam " + app;
        const QString steam = launcher == "Steam Flatpak" ? "home/.var/app/com.valvesoftware.Steam/.local/share/Steam"
                                                          : "home/.local/share/Steam";
        QString library = steam;
        // The library lies outside the home folder, so libraryfolders.vdf is what leads to it.
        if (launcher == "Steam library") {
            library = "library";
            fake.File(steam + "/steamapps/libraryfolders.vdf",
                      "\"libraryfolders\" { \"1\" { \"path\" \"" + fake.Bytes(library) + "\" } }");
        } else if (launcher == "Steam shortcut") {
            // Ids from 3000000000 up do not fit a signed 32-bit number, and the folder in
            // compatdata carries the unsigned one. Each call writes the file with its own shortcut
            // alone; the save goes into the last prefix made, so the name expected is that of the
            // last shortcut written.
            const quint32 id = 3000000000u + quint32(k);
            name = "Steam Diablo " + n;
            fake.File(steam + "/userdata/1234/config/shortcuts.vdf", ShortcutsVdf({{id, "Diablo " + n.toUtf8()}}));
            return library + "/steamapps/compatdata/" + QString::number(id) + "/pfx/drive_c";
        }
        prefix = library + "/steamapps/compatdata/" + app + "/pfx";
    } else if (launcher == "Lutris") {
        prefix = "home/Games/p" + n;
    } else if (launcher.startsWith("Lutris ")) {
        // A game file naming a prefix elsewhere: from the home folder with
        // "~/" in the configuration folder, in full in the others.
        const QString folder = launcher == "Lutris config" ? "home/.config/lutris/games"
            : launcher == "Lutris data"                    ? "home/.local/share/lutris/games"
                                                           : "home/.var/app/net.lutris.Lutris/data/lutris/games";
        name = "Lutris p" + n;
        // Not below home/Games, where the plain "Lutris" case puts its prefixes, so the search has
        // to go by the game file.
        prefix = "home/lutris/p" + n;
        const QByteArray named = launcher == "Lutris config" ? "~/lutris/p" + n.toUtf8() : fake.Bytes(prefix);
        fake.File(folder + "/p" + n + "-12.yml", "game:\n  prefix: " + named + "\n  exe: drive_c/x.exe\n");
    } else if (launcher == "Heroic") {
        prefix = "home/Games/Heroic/Prefixes/p" + n;
    } else if (launcher.startsWith("Heroic ")) {
        const QString config = launcher == "Heroic config" ? "home/.config/heroic"
                                                           : "home/.var/app/com.heroicgameslauncher.hgl/config/heroic";
        name = "Heroic p" + n;
        // Outside the home folder: the search gets there by the winePrefix in the JSON file
        // written next.
        prefix = "heroic/p" + n;
        fake.File(config + "/GamesConfig/g" + n + ".json",
                  "{\"g" + n.toUtf8() + "\": {\"winePrefix\": \"" + fake.Bytes(prefix) + "\"}}");
    } else if (launcher == "Bottles") {
        prefix = "home/.local/share/bottles/bottles/p" + n;
    } else if (launcher == "Bottles Flatpak") {
        name = "Bottles p" + n;
        prefix = "home/.var/app/com.usebottles.bottles/data/bottles/bottles/p" + n;
    } else if (launcher == "PortProton") {
        prefix = "home/PortProton/data/prefixes/p" + n;
    } else if (launcher == "PlayOnLinux") {
        prefix = "home/.PlayOnLinux/wineprefix/p" + n;
    }
    return prefix + "/drive_c";
}

// What a real prefix holds besides the game: Windows' own files (and a
// Save folder there that no game would use), other programs.
void FillPrefix(FakeHome& fake, const QString& drive)
{
    fake.File(drive + "/windows/system32/kernel32.dll", "MZ");
    // Put into every generated prefix, while the expected list holds a single save, so each row
    // also checks that this one is left alone.
    fake.File(drive + "/windows/Diablo/Save/Game00.sav");
    fake.File(drive + "/Program Files/Common Files/x.dll", "MZ");
    QDir().mkpath(fake.path(drive + "/users/steamuser/Documents"));
}

}  // namespace

// Every launcher is tried with three places for the game and with 1 and 12 prefixes, then each way
// of naming an install folder with four depths. The launcher names are the ones MakePrefix and
// generatedHomes compare with, so a new one must be added there too.
void TestSaveFinder::generatedHomes_data()
{
    QTest::addColumn<QString>("launcher");
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("prefixes");
    const QStringList launchers{"Wine", "Steam", "Steam library", "Steam Flatpak", "Steam shortcut", "Lutris",
                                "Lutris config", "Lutris data", "Lutris Flatpak", "Heroic", "Heroic config",
                                "Heroic Flatpak", "Bottles", "Bottles Flatpak", "PortProton", "PlayOnLinux"};
    for (const QString& launcher : launchers) {
        // "." puts the Save folder straight into drive_c, with no game folder to take a name from.
        for (const char* where : {"Program Files (x86)/Diablo", "GOG Games/Diablo", "."}) {
            for (int prefixes : {1, 12})
                QTest::addRow("%s, %s, %d", qPrintable(launcher), where, prefixes) << launcher << where << prefixes;
        }
    }
    // Games installed outside any prefix, and in one, named by a launcher.
    for (const char* launcher : {"Heroic GOG", "Heroic Epic Flatpak", "Lutris exe", "Lutris working_dir"}) {
        for (const char* where : {"Diablo", "Diablo/Hellfire", "Diablo/a/b", "Diablo/a/b/c"})
            QTest::addRow("%s, %s, 3", launcher, where) << launcher << where << 3;
    }
}

// Works in two halves: rows where the game is in a launcher's prefix are built by MakePrefix and
// end at the early return; rows where a launcher names the install folder itself are built below
// it.
void TestSaveFinder::generatedHomes()
{
    QFETCH(QString, launcher);
    QFETCH(QString, where);
    QFETCH(int, prefixes);
    FakeHome fake;
    Found expected;
    const bool installed = launcher.contains("GOG") || launcher.contains("Epic") || launcher == "Lutris exe"
        || launcher == "Lutris working_dir";
    if (!installed) {
        // The game in the last of the launcher's prefixes.
        for (int k = 0; k < prefixes; ++k) {
            QString name;
            const QString drive = MakePrefix(fake, launcher, k, name);
            FillPrefix(fake, drive);
            if (k == prefixes - 1) {
                // For "." the path would hold "/./", which the finder's paths do not, so it is
                // cleaned before it is compared.
                const QString save = QDir::cleanPath(drive + "/" + where + "/Save/Game00.sav");
                fake.File(save);
                // The label is the game's folder and then the prefix, as in "Diablo — Wine p11"; a
                // save straight in drive_c gets the name of the prefix alone.
                expected = {{save, where == "." ? name : "Diablo \u2014 " + name}};
            }
        }
        QCOMPARE(fake.Find(), expected);
        return;
    }
    // An install folder per game; Diablo's holds the save `where` says.
    const QString inPrefix = launcher == "Lutris working_dir" ? "home/Games/x/drive_c/GOG Games/" : "elsewhere/";
    QByteArrayList folders;
    for (int k = 0; k < prefixes; ++k) {
        // With three folders these are "Game 0", "Game 1" and "Diablo". The first two hold no save
        // and must add nothing to the result.
        const QString folder = inPrefix + (k == prefixes - 1 ? QString("Diablo") : "Game " + QString::number(k));
        fake.File(folder + "/data/x.dat", "x");
        folders << fake.Bytes(folder);
    }
    const QString save = inPrefix + where + "/Save/Game00.sav";
    fake.File(save);
    // For "Diablo/a/b" there are two slashes, and a, b and Save lie below the install folder:
    // three, still found. "Diablo/a/b/c" has three slashes, and its Save is the fourth.
    const bool deepEnough = where.count('/') <= 2;  // three folders below the install folder
    // The label takes the folder right above Save, so "Diablo/a/b" is labelled "b" and not
    // "Diablo".
    const QString game = where.section('/', -1);
    if (launcher.startsWith("Heroic")) {
        const QString config = launcher == "Heroic GOG" ? "home/.config/heroic/gog_store/installed.json"
                                                        : "home/.var/app/com.heroicgameslauncher.hgl/config/heroic/"
                                                          "legendaryConfig/legendary/installed.json";
        QByteArray json = "{\"installed\": [";
        for (const QByteArray& folder : folders)
            json += "{\"platform\": \"windows\", \"install_path\": \"" + folder + "\"},";
        // Takes off the comma after the last entry, which would not be valid JSON. There is always
        // one, as these rows have three folders.
        json.chop(1);
        fake.File(config, json + "]}");
        if (deepEnough)
            expected = {{save, game + " \u2014 Heroic"}};
    } else {
        for (int k = 0; k < prefixes; ++k) {
            // No Diablo.exe is written: the folder of the program is searched even when the
            // program itself is not there.
            const QByteArray line = launcher == "Lutris exe" ? "  exe: " + folders[k] + "/Diablo.exe\n"
                                                             : "  working_dir: " + folders[k] + "\n";
            fake.File("home/.local/share/lutris/games/g" + QString::number(k) + ".yml", "game:\n" + line);
        }
        // Inside a prefix the walk of the prefix finds it too, however deep.
        if (deepEnough || inPrefix.contains("drive_c"))
            expected = {{save, game + (inPrefix.contains("drive_c") ? " \u2014 Lutris x" : " \u2014 Lutris")}};
    }
    QCOMPARE(fake.Find(), expected);
}

void TestSaveFinder::findsEveryLauncherOnce()
{
    // Every launcher at once: prefixes reached twice (~/.steam/steam links
    // to the real folder; a Lutris game names its install folder and its
    // prefix) give one save each, and labels that match are told apart.
    FakeHome fake;
    const QString save = "/drive_c/Diablo/Save/Game00.sav";
    fake.File("wineprefix" + save);
    // Folder and file are written in another case here. Both must match all the same, and the path
    // must be reported as it is on disk.
    fake.File("home/.wine/drive_c/GOG Games/Diablo/save/game00.SAV");
    fake.File("home/.local/share/Steam/steamapps/compatdata/2000/pfx" + save);
    fake.Link("home/.steam/steam", fake.path("home/.local/share/Steam"));
    fake.File("home/.local/share/Steam/steamapps/libraryfolders.vdf",
              "\"libraryfolders\" { \"0\" { \"path\" \"" + fake.Bytes("library2") + "\" } }");
    fake.File("library2/steamapps/compatdata/3000/pfx" + save);
    fake.File("home/Games/diablo" + save);
    // The working_dir lies inside the prefix, so the same save can be reached in two ways. It must
    // come out once, with the label of the prefix.
    fake.File("home/.config/lutris/games/hellfire-123.yml",
              "game:\n  prefix: " + fake.Bytes("lutris/hellfire") + "\n  working_dir: " + fake.Bytes("lutris/hellfire/drive_c/Diablo") + "\n");
    fake.File("lutris/hellfire" + save);
    // The length is given because of the zero byte at the start. Broken files like this one and
    // broken.json must not keep the others in the folder from being read.
    fake.File("home/.config/lutris/games/broken.yml", QByteArray("\x00\xff prefix: [\n", 14));
    fake.File("home/Games/Heroic/Prefixes/Diablo" + save);
    fake.File("home/.config/heroic/GamesConfig/abc.json", "{\"abc\": {\"winePrefix\": \"" + fake.Bytes("heroic/Diablo") + "\"}}");
    // The JSON names heroic/Diablo, but drive_c is in the pfx folder below it. The label still
    // uses the folder named, not "pfx".
    fake.File("heroic/Diablo/pfx" + save);
    fake.File("home/.config/heroic/GamesConfig/broken.json", "{\"x\": {\"winePrefix\": ");
    fake.File("home/.local/share/PortProton/data/prefixes/WINE" + save);
    // Both prefixes are called Diablo, so their labels clash. With equal ages the time does not
    // decide which one gets the "(2)", and heroic/ sorts before home/.
    for (const QString& file : {QString("heroic/Diablo/pfx"), QString("home/Games/Heroic/Prefixes/Diablo")})
        fake.Age(file + save, 1);

    Found found = fake.Find(fake.path("wineprefix"));
    // The other saves carry the time they were written, which would make the finder's order vary.
    // Sorted by path, the list can be compared with the one below, which must be kept in that
    // order.
    std::sort(found.begin(), found.end());
    const Found expected{
        {"heroic/Diablo/pfx" + save, "Diablo \u2014 Heroic Diablo"},
        {"home/.local/share/PortProton/data/prefixes/WINE" + save, "Diablo \u2014 PortProton WINE"},
        {"home/.local/share/Steam/steamapps/compatdata/2000/pfx" + save, "Diablo \u2014 Steam 2000"},
        {"home/.wine/drive_c/GOG Games/Diablo/save/game00.SAV", "Diablo \u2014 Wine .wine"},
        {"home/Games/Heroic/Prefixes/Diablo" + save, "Diablo \u2014 Heroic Diablo (2)"},
        {"home/Games/diablo" + save, "Diablo \u2014 Lutris diablo"},
        {"library2/steamapps/compatdata/3000/pfx" + save, "Diablo \u2014 Steam 3000"},
        {"lutris/hellfire" + save, "Diablo \u2014 Lutris hellfire"},
        {"wineprefix" + save, "Diablo \u2014 Wine wineprefix"},
    };
    QCOMPARE(found, expected);
}

void TestSaveFinder::mostLikelyPlacesFirst()
{
    // The order the saves are found in: a game's own folder, $WINEPREFIX,
    // ~/.wine, a prefix a launcher names, then the launchers' folders.
    FakeHome fake;
    const QString save = "/Save/Game00.sav";
    fake.File("home/Games/Heroic/Diablo" + save);
    fake.File("home/.config/heroic/gog_store/installed.json",
              "{\"installed\": [{\"install_path\": \"" + fake.Bytes("home/Games/Heroic/Diablo") + "\"}]}");
    fake.File("wineprefix/drive_c/Diablo" + save);
    fake.File("home/.wine/drive_c/Diablo" + save);
    fake.File("lutris/named/drive_c/Diablo" + save);
    fake.File("home/.config/lutris/games/named.yml", "game:\n  prefix: " + fake.Bytes("lutris/named") + "\n");
    fake.File("home/.local/share/Steam/steamapps/compatdata/2000/pfx/drive_c/Diablo" + save);
    fake.File("home/Games/unnamed/drive_c/Diablo" + save);

    FinderOptions options = fake.Options(fake.path("wineprefix"));
    QStringList order;
    // The callback hears of each save during the search. The list that FindSaves returns is sorted
    // by age, so it could not show the order of the places.
    options.onFound = [&](const FoundSave& found) { order << QString::fromStdString(found.label); };
    FindSaves(options);
    QCOMPARE(order, (QStringList{"Diablo \u2014 Heroic", "Diablo \u2014 Wine wineprefix", "Diablo \u2014 Wine .wine",
                                 "Diablo \u2014 Lutris named", "Diablo \u2014 Steam 2000", "Diablo \u2014 Lutris unnamed"}));
}

void TestSaveFinder::walksOnlyWhatItShould()
{
    FakeHome fake;
    const QString drive = "home/.wine/drive_c/";
    // The count starts below drive_c and includes the Save folder: a, b, c, d, e and Save make
    // six.
    fake.File(drive + "a/b/c/d/e/Save/Game00.sav");     // six folders down: found
    fake.File(drive + "a/b/c/d/e/f/Save/Game00.sav");   // seven: too deep
    fake.File(drive + "windows/Diablo/Save/Game00.sav");  // Windows' own folder
    fake.File(drive + "WINDOWS/Save/Game00.sav");
    fake.File(drive + "Diablo/Save/Game01.sav");        // another name
    fake.File(drive + "Diablo/Saves/Game00.sav");       // another folder
    fake.File(drive + "Diablo/Game00.sav");             // not in a Save folder
    fake.File("outside/Save/Game00.sav");
    fake.Link(drive + "linked", fake.path("outside"));  // a link to a folder of saves
    fake.Link(drive + "Diablo/Save/Game00.sav", fake.path("outside/Save/Game00.sav"));  // a linked save
    fake.Link(drive + "loop", "..");                     // a link loop
    // Wine links drive letters like this. Following it would take the search out of the prefix and
    // through the whole machine.
    fake.Link("home/.wine/dosdevices/z:", "/");
    QDir().mkpath(fake.path(drive + "Save"));
    QDir().mkpath(fake.path(drive + "Save/Game00.sav"));  // a folder by the name
    // The name has to match to its end, not just begin like a save.
    fake.File(drive + "Save/game00.sav.txt");
    QDir().mkpath(fake.path("home/.config/lutris/games"));
    // Opening a pipe for reading normally waits for a writer, and there is none here, so a finder
    // that opened it that way would hang.
    QCOMPARE(mkfifo(fake.Bytes("home/.config/lutris/games/fifo.yml").constData(), 0600), 0);  // never waited on
    QCOMPARE(fake.Find(), (Found{{drive + "a/b/c/d/e/Save/Game00.sav", "e \u2014 Wine .wine"}}));
}

void TestSaveFinder::neverThroughASwappedFolder()
{
    // A folder swapped for a link to elsewhere after it was listed, before
    // it is opened: at whichever step of the walk the swap comes, nothing
    // behind the link is found.
    FakeHome fake;
    const QString game = "home/.wine/drive_c/Diablo";
    fake.File(game + "/Save/Game00.sav");
    fake.File("elsewhere/Hellfire/Save/Game00.sav");
    // Moves the real folder aside and puts a link to "elsewhere" in its place, so the path the
    // finder has just listed now leads out of the prefix.
    const auto swap = [&] {
        QVERIFY(QDir().rename(fake.path(game), fake.path(game + ".real")));
        QVERIFY(QFile::link(fake.path("elsewhere"), fake.path(game)));
    };
    // Puts the folder back for the next round. A round may end before its swap comes, so this
    // first checks whether there is a link to undo.
    const auto unswap = [&] {
        if (QFileInfo(fake.path(game)).isSymLink()) {
            QVERIFY(QFile::remove(fake.path(game)));
            QVERIFY(QDir().rename(fake.path(game + ".real"), fake.path(game)));
        }
    };

    FinderOptions options = fake.Options();
    // A run without a swap, to learn how many times the clock is read. The options get a copy,
    // which shares its count with this one.
    const TickingClock dryRun;
    options.now = dryRun;
    QCOMPARE(fake.Find(options), (Found{{game + "/Save/Game00.sav", "Diablo \u2014 Wine .wine"}}));
    for (int swapAt = 1; swapAt <= dryRun.reads(); ++swapAt) {
        int reads = 0;
        options.now = [&] {
            // The finder reads the clock between its steps, so a swap made inside a read falls
            // between two of them. Over all rounds each read of the dry run gets its turn.
            if (++reads == swapAt)
                swap();
            return Clock::time_point(std::chrono::milliseconds(reads));
        };
        const Found found = fake.Find(options);
        unswap();
        // Only the save behind the link is ruled out. The one in Diablo may be found, missed or
        // found as Diablo.real, depending on when the swap came.
        for (const auto& [path, label] : found)
            QVERIFY2(!path.contains("Hellfire"), qPrintable(QString("swapped at read %1: %2").arg(swapAt).arg(path)));
    }
}

void TestSaveFinder::skipsUnreadableFolders()
{
    FakeHome fake;
    fake.File("home/.wine/drive_c/Locked/Save/Game00.sav");
    fake.File("home/.wine/drive_c/Open/Save/Game00.sav");
    // No rights at all, not even for the owner, so the folder can be seen in the listing of
    // drive_c but not opened.
    QVERIFY(QFile::setPermissions(fake.path("home/.wine/drive_c/Locked"), QFileDevice::Permissions()));
    const Found expected{{"home/.wine/drive_c/Open/Save/Game00.sav", "Open \u2014 Wine .wine"}};
    if (getuid() != 0) {
        QCOMPARE(fake.Find(), expected);
    } else {
        // Root reads every folder; somebody else cannot.
        const int code = RunAsNobody([&] { return fake.Find() == expected ? 0 : 1; });
        QCOMPARE(code, 0);
    }
    // Without its rights back, the folder could not be emptied when the FakeHome is removed.
    QFile::setPermissions(fake.path("home/.wine/drive_c/Locked"), QFileDevice::Permissions(0x7700));
}

// Three rules in one list: newer saves come first, equal ages go in alphabetical order, and of two
// equal labels the later in the list gets a number.
void TestSaveFinder::newestFirstAndLabelsApart()
{
    FakeHome fake;
    const QString drive = "home/.wine/drive_c/";
    // The numbers are ages in days. The six folders aged 4 days are made out of order, so neither
    // the order of creation nor that of the listing can pass for a sorted one. x/Diablo is newer
    // than Diablo, so it keeps the plain label and Diablo gets the "(2)".
    const QList<QPair<QString, int>> saves{{"Diablo", 3}, {"Hellfire", 1}, {"x/Diablo", 2}, {".", 5},
                                           {"f", 4}, {"c", 4}, {"a", 4}, {"e", 4}, {"b", 4}, {"d", 4}};
    for (const auto& [folder, days] : saves) {
        const QString save = QDir::cleanPath(drive + folder + "/Save/Game00.sav");
        fake.File(save);
        fake.Age(save, days);
    }
    const auto at = [&](const QString& folder) { return QDir::cleanPath(drive + folder + "/Save/Game00.sav"); };
    QCOMPARE(fake.Find(), (Found{{at("Hellfire"), "Hellfire \u2014 Wine .wine"},
                                 {at("x/Diablo"), "Diablo \u2014 Wine .wine"},
                                 {at("Diablo"), "Diablo \u2014 Wine .wine (2)"},
                                 {at("a"), "a \u2014 Wine .wine"}, {at("b"), "b \u2014 Wine .wine"},
                                 {at("c"), "c \u2014 Wine .wine"}, {at("d"), "d \u2014 Wine .wine"},
                                 {at("e"), "e \u2014 Wine .wine"}, {at("f"), "f \u2014 Wine .wine"},
                                 {at("."), "Wine .wine"}}));
}

void TestSaveFinder::deadlineInsideAFolder()
{
    // One prefix with many games, and a clock that moves on with every
    // look at it: the walk stops inside the prefix, not after it.
    FakeHome fake;
    constexpr int kGames = 40;
    for (int game = 0; game < kGames; ++game)
        fake.File(QString("home/.wine/drive_c/Game %1/Save/Game00.sav").arg(game));
    FinderOptions options = fake.Options();
    options.now = TickingClock();
    // Used up after about 30 reads of the clock. With 40 games, even a single look at the clock
    // per game is enough to stop before the last one.
    options.budget = std::chrono::milliseconds(30);
    const qsizetype found = fake.Find(options).size();
    // Both ends matter: none found would mean the walk gave up before the games, all 40 that the
    // time was not checked among them.
    QVERIFY2(found > 0 && found < kGames, qPrintable(QString::number(found)));
}

void TestSaveFinder::stopsWhenAsked()
{
    FakeHome fake;
    for (int game = 0; game < 5; ++game)
        fake.File(QString("home/.wine/drive_c/Game %1/Save/Game00.sav").arg(game));
    // Set before the search begins, so nothing at all may be found.
    std::atomic<bool> stop = true;
    FinderOptions options = fake.Options();
    options.stop = &stop;
    QCOMPARE(fake.Find(options).size(), 0);
    stop = false;
    // Raised from within the search at the first save. That save is still returned, and the other
    // four must not follow.
    options.onFound = [&](const FoundSave&) { stop = true; };
    QCOMPARE(fake.Find(options).size(), 1);
}

void TestSaveFinder::budgetCoversLauncherFiles()
{
    // Reading launcher files counts against the budget too.
    FakeHome fake;
    const QString games = "home/.local/share/lutris/games";
    for (int file = 0; file < 300; ++file)
        fake.File(games + QString("/g%1.yml").arg(file), "game:\n  prefix: /nowhere\n");
    FinderOptions options = fake.Options();
    options.now = TickingClock();
    options.budget = std::chrono::milliseconds(50);
    // Made after the 300 files, so that writing them is not counted, and just before the search.
    const OpenCounter opens(fake.path(games));
    FindSaves(options);
    const int opened = opens.filesOpened();
    // The budget allows about 50 reads of the clock, so with one look per file about 50 files are
    // opened. The limit of 60 leaves some slack and is far from the 300 that reading them all
    // would give.
    QVERIFY2(opened < 60, qPrintable(QString::number(opened)));
}

void TestSaveFinder::oversizedAndManyLauncherFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("found");
    QTest::addColumn<int>("opened");  // launcher files opened; -1 to leave uncounted
    // The limit itself is still allowed; one byte more and the file is not used, so the prefix it
    // names is not found.
    QTest::newRow("a file of 1 MiB") << "1 MiB" << 1 << -1;
    QTest::newRow("a file over 1 MiB") << "1 MiB + 1" << 0 << -1;
    // Reading stops at 2000 files, but the search goes on: the save in ~/.wine is found all the
    // same.
    QTest::newRow("2,100 game files") << "files" << 1 << 2000;
    // At most 2000 saves come from 2,100 prefixes with one save each.
    QTest::newRow("2,100 prefixes") << "prefixes" << 2000 << -1;
}

void TestSaveFinder::oversizedAndManyLauncherFiles()
{
    QFETCH(QString, kind);
    QFETCH(int, found);
    QFETCH(int, opened);
    FakeHome fake;
    const QString games = "home/.local/share/lutris/games";
    // The counter below needs the folder in every row, and the "prefixes" row writes no file
    // there.
    QDir().mkpath(fake.path(games));
    if (kind.startsWith("1 MiB")) {
        QByteArray yml = "game:\n  prefix: " + fake.Bytes("big") + "\n";
        const int size = kind == "1 MiB" ? int(kLargestLauncherFile) : int(kLargestLauncherFile) + 1;
        // Pads with comment lines, which do not change what the file says. A full line is "# ", 77
        // letters and a line end, 80 bytes; the last is shorter, so 50 missing bytes take 47
        // letters.
        while (yml.size() < size)
            yml += "# " + QByteArray(std::min<qsizetype>(77, size - yml.size() - 3), 'x') + "\n";
        // The two rows differ by a single byte, so the test means something only if the size is
        // exact.
        QCOMPARE(yml.size(), size);
        fake.File(games + "/big.yml", yml);
        // Found through big.yml alone, as the folder is outside the home. Whether this save turns
        // up shows whether the file was read.
        fake.File("big/drive_c/Save/Game00.sav");
    } else if (kind == "files") {
        for (int file = 0; file < 2100; ++file)
            fake.File(games + QString("/g%1.yml").arg(file), "game:\n  prefix: /nowhere\n");
        fake.File("home/.wine/drive_c/Save/Game00.sav");
    } else {
        for (int prefix = 0; prefix < 2100; ++prefix)
            fake.File(QString("home/.local/share/wineprefixes/p%1/drive_c/Save/Game00.sav").arg(prefix));
    }
    const OpenCounter opens(fake.path(games));
    QCOMPARE(fake.Find().size(), found);
    if (opened >= 0)
        QCOMPARE(opens.filesOpened(), opened);
}

// A main function without a graphical application, so the test needs no display. The moc file
// comes after it because the class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSaveFinder)
#include "tst_savefinder.moc"

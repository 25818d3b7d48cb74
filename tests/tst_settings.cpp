// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "settings/profile_file.h"
#include "settings/settings_store.h"

#include "save_fixture.h"

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void missingReadsEmpty();
    void valuesComeBackUnchanged();
    void longValueIsCut();
    void unwritableFileIsNotFatal();
    void defaultLocationFollowsXdg();
    void handWrittenFile_data();
    void handWrittenFile();
    void writeChangesOnlyItsLine_data();
    void writeChangesOnlyItsLine();
    void unwritableFolderFailsQuietly();
    void linkIsWrittenThrough();
    void othersLinksAndFilesNotTrusted_data();
    void othersLinksAndFilesNotTrusted();
    void unreadableFileIsLeftAlone();
    void valueNoLineCanHoldIsNotWritten_data();
    void valueNoLineCanHoldIsNotWritten();
    void readOnlyFileIsLeftAlone();
    void danglingLinkIsWrittenThrough();
    void leftoversOfKilledWrites_data();
    void leftoversOfKilledWrites();
    void tempFileSyncedBeforeRename();

private:
    QTemporaryDir m_dir;
};

void TestSettings::missingReadsEmpty()
{
    SettingsStore store(m_dir.filePath("none/lanternmoss.INI"));
    QCOMPARE(store.ReadSetting("Misc", "DiabloSavedGamePath"), QString());
    QVERIFY(!QFile::exists(store.filePath()));
}

void TestSettings::valuesComeBackUnchanged()
{
    const QString file = m_dir.filePath("round/lanternmoss.INI");
    for (const QString& value : {QString(), QString("/home/a/.wine/drive_c/Diablo/Save/Game00.sav"),
                                 QString("a,b;c#d=e \"f\" 'g' \\h @i"), QString::fromUtf8("/tmp/Zoë/魔/é.sav"),
                                 QString(" blanks at both ends\t"), QString("\"quoted\""), QString("'x'"),
                                 QString("\""), QString("\"unmatched"), QString("unmatched'"),
                                 QString("C:\\Diablo\\Save\\Game00.sav"), QString("x;y.sav")}) {
        QVERIFY(SettingsStore(file).WriteSetting("Misc", "DiabloSavedGamePath", value));
        QCOMPARE(SettingsStore(file).ReadSetting("Misc", "DiabloSavedGamePath"), value);
    }
    QVERIFY(QFile(file).size() > 0);
}

void TestSettings::longValueIsCut()
{
    const QString file = m_dir.filePath("long.INI");
    SettingsStore(file).WriteSetting("Misc", "DiabloSavedGamePath", QString(5000, 'p'));
    QCOMPARE(SettingsStore(file).ReadSetting("Misc", "DiabloSavedGamePath"), QString(4095, 'p'));
}

void TestSettings::unwritableFileIsNotFatal()
{
    // A folder where the file should be: the write fails and says so, nothing more.
    const QString file = m_dir.filePath("blocked.INI");
    QVERIFY(QDir().mkpath(file));
    QVERIFY(!SettingsStore(file).WriteSetting("Misc", "DiabloSavedGamePath", "/x"));
    QCOMPARE(SettingsStore(file).ReadSetting("Misc", "DiabloSavedGamePath"), QString());
}

void TestSettings::defaultLocationFollowsXdg()
{
    qputenv("XDG_CONFIG_HOME", m_dir.path().toLocal8Bit());
    QCOMPARE(SettingsStore::DefaultFilePath("reseed.INI"), m_dir.filePath("reseed.INI"));
}

void TestSettings::handWrittenFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("value");
    QTest::newRow("backslashes") << QByteArray("[Misc]\nDiabloSavedGamePath=C:\\Diablo\\Save\\Game00.sav\n")
                                 << "C:\\Diablo\\Save\\Game00.sav";
    QTest::newRow("comma") << QByteArray("[Misc]\nDiabloSavedGamePath=/games/Diablo, Hellfire/Save/Game00.sav\n")
                           << "/games/Diablo, Hellfire/Save/Game00.sav";
    QTest::newRow("semicolon") << QByteArray("[Misc]\nDiabloSavedGamePath=x;y.sav\n") << "x;y.sav";
    QTest::newRow("any letter case, blanks") << QByteArray("[ misc ]\r\n  diablosavedgamepath \t=  /a b.sav \r\n")
                                             << "/a b.sav";
    QTest::newRow("quoted") << QByteArray("[Misc]\nDiabloSavedGamePath=\" /a \"\n") << " /a ";
    QTest::newRow("second '='") << QByteArray("[Misc]\nDiabloSavedGamePath=/a=b\n") << "/a=b";
    QTest::newRow("no line end") << QByteArray("[Misc]\nDiabloSavedGamePath=/a") << "/a";
    QTest::newRow("first of two") << QByteArray("[Misc]\nDiabloSavedGamePath=/a\nDiabloSavedGamePath=/b\n") << "/a";
    QTest::newRow("in another section only") << QByteArray("[Other]\nDiabloSavedGamePath=/a\n[Misc]\nX=1\n") << "";
    QTest::newRow("before any section") << QByteArray("DiabloSavedGamePath=/a\n[Misc]\n") << "";
    QTest::newRow("commented out") << QByteArray("[Misc]\n;DiabloSavedGamePath=/a\n") << "";
    QTest::newRow("empty value") << QByteArray("[Misc]\nDiabloSavedGamePath=\n") << "";
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF[Misc]\nDiabloSavedGamePath=/a\n") << "/a";
    QTest::newRow("lone CR line ends") << QByteArray("[Misc]\rDiabloSavedGamePath=/a\rX=1\r") << "/a";
}

void TestSettings::handWrittenFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, value);
    const QString path = m_dir.filePath("hand.INI");
    WriteFile(path, file);
    QCOMPARE(SettingsStore(path).ReadSetting("Misc", "DiabloSavedGamePath"), value);
}

void TestSettings::writeChangesOnlyItsLine_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");  // once "/new" is written
    const QByteArray others = "; kept as it is\n[Other]\nOtherKey=1,2\n\n";
    QTest::newRow("replaced in place") << others + "[Misc]\nA=1\ndiablosavedgamepath = /old \nB=2\n[Z]\n"
                                       << others + "[Misc]\nA=1\nDiabloSavedGamePath=/new\nB=2\n[Z]\n";
    QTest::newRow("added to its section") << QByteArray("[Misc]\nA=1\n\n[Z]\nZ=1\n")
                                          << QByteArray("[Misc]\nA=1\nDiabloSavedGamePath=/new\n\n[Z]\nZ=1\n");
    QTest::newRow("section added") << others << others + "[Misc]\nDiabloSavedGamePath=/new\n";
    QTest::newRow("section added after a last line without end") << QByteArray("[Z]\nZ=1")
                                                                 << QByteArray("[Z]\nZ=1\n[Misc]\nDiabloSavedGamePath=/new\n");
    QTest::newRow("Windows line ends") << QByteArray("[Misc]\r\nA=1\r\n")
                                       << QByteArray("[Misc]\r\nA=1\r\nDiabloSavedGamePath=/new\r\n");
    QTest::newRow("in another section only") << QByteArray("[Other]\nDiabloSavedGamePath=/o\n")
                                             << QByteArray("[Other]\nDiabloSavedGamePath=/o\n[Misc]\nDiabloSavedGamePath=/new\n");
    QTest::newRow("missing file") << QByteArray() << QByteArray("[Misc]\nDiabloSavedGamePath=/new\n");
    QTest::newRow("byte order mark kept") << QByteArray("\xEF\xBB\xBF[Misc]\nDiabloSavedGamePath=/old\n")
                                          << QByteArray("\xEF\xBB\xBF[Misc]\nDiabloSavedGamePath=/new\n");
    QTest::newRow("lone CR line ends") << QByteArray("[Misc]\rA=1\r")
                                       << QByteArray("[Misc]\rA=1\rDiabloSavedGamePath=/new\r");
    QTest::newRow("first of two sections") << QByteArray("[Misc]\nA=1\n[Z]\n[Misc]\nDiabloSavedGamePath=/o\n")
                                           << QByteArray("[Misc]\nA=1\nDiabloSavedGamePath=/new\n[Z]\n[Misc]\nDiabloSavedGamePath=/o\n");
    QTest::newRow("added after a last line without end") << QByteArray("[Misc]\nA=1")
                                                         << QByteArray("[Misc]\nA=1\nDiabloSavedGamePath=/new\n");
}

void TestSettings::writeChangesOnlyItsLine()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    const QString path = m_dir.filePath("edit/lanternmoss.INI");
    QFile::remove(path);
    if (!before.isEmpty()) {
        QVERIFY(QDir().mkpath(m_dir.filePath("edit")));
        WriteFile(path, before);
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    }
    QVERIFY(SettingsStore(path).WriteSetting("Misc", "DiabloSavedGamePath", "/new"));
    QCOMPARE(ReadFile(path), after);
    QCOMPARE(QDir(m_dir.filePath("edit")).entryList(QDir::Files | QDir::Hidden), QStringList{"lanternmoss.INI"});
    if (!before.isEmpty())  // the file keeps its permissions
        QCOMPARE(QFile::permissions(path) & QFileDevice::Permissions(0x7077), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
}

void TestSettings::unwritableFolderFailsQuietly()
{
    // As somebody who may read the folder but not write in it: the write
    // fails, and the file stays as it was.
    QTemporaryDir dir;
    const QString path = dir.filePath("lanternmoss.INI");
    WriteFile(path, "[Misc]\nDiabloSavedGamePath=/old\n");
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                  | QFileDevice::ExeOther | QFileDevice::WriteOwner));
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    const auto attempt = [&] {
        SettingsStore store(path);
        return !store.WriteSetting("Misc", "DiabloSavedGamePath", "/new")
                && store.ReadSetting("Misc", "DiabloSavedGamePath") == "/old"
            ? 0
            : 1;
    };
    if (getuid() == 0) {
        QCOMPARE(RunAsNobody(attempt), 0);
    } else {
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QCOMPARE(attempt(), 0);
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QCOMPARE(ReadFile(path), QByteArray("[Misc]\nDiabloSavedGamePath=/old\n"));
}

void TestSettings::linkIsWrittenThrough()
{
    // A settings file kept elsewhere and linked in, as dotfile managers do.
    const QString real = m_dir.filePath("dotfiles/lanternmoss.INI");
    const QString link = m_dir.filePath("linked.INI");
    QVERIFY(QDir().mkpath(m_dir.filePath("dotfiles")));
    WriteFile(real, "[Misc]\nDiabloSavedGamePath=/old\n");
    QVERIFY(QFile::link(real, link));
    QVERIFY(SettingsStore(link).WriteSetting("Misc", "DiabloSavedGamePath", "/new"));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(ReadFile(real), QByteArray("[Misc]\nDiabloSavedGamePath=/new\n"));
}

void TestSettings::othersLinksAndFilesNotTrusted_data()
{
    QTest::addColumn<QString>("planted");
    QTest::newRow("their link to our private file") << "link";
    QTest::newRow("their settings file") << "file";
}

void TestSettings::othersLinksAndFilesNotTrusted()
{
    // In a shared configuration folder (mode 1777), another user got there
    // first: their link is not followed, their file neither read nor
    // replaced, and our own file is left as it was.
    QFETCH(QString, planted);
    if (getuid() != 0)
        QSKIP("needs root to act as another user");
    QTemporaryDir shared;
    QVERIFY(QFile::setPermissions(shared.path(), QFileDevice::Permissions(0x7777)));
    QVERIFY(chmod(QFile::encodeName(shared.path()).constData(), 01777) == 0);
    const QString settings = shared.filePath("lanternmoss.INI");
    const QString notes = m_dir.filePath("notes.txt");
    WriteFile(notes, "[Misc]\nDiabloSavedGamePath=/theirs\nmy notes\n");
    if (planted == "link") {
        QVERIFY(QFile::link(notes, settings));
        QCOMPARE(lchown(QFile::encodeName(settings).constData(), 65534, 65534), 0);
    } else {
        WriteFile(settings, "[Misc]\nDiabloSavedGamePath=/theirs\n");
        QCOMPARE(chown(QFile::encodeName(settings).constData(), 65534, 65534), 0);
    }
    const QByteArray plantedBytes = ReadFile(settings);
    SettingsStore store(settings);
    QCOMPARE(store.ReadSetting("Misc", "DiabloSavedGamePath"), QString());
    QVERIFY(!store.WriteSetting("Misc", "DiabloSavedGamePath", "/ours"));
    QCOMPARE(ReadFile(notes), QByteArray("[Misc]\nDiabloSavedGamePath=/theirs\nmy notes\n"));
    QCOMPARE(ReadFile(settings), plantedBytes);
    // Which is what the window names when it cannot remember the save.
    QCOMPARE(store.AnothersOnTheWay(), settings);
    QCOMPARE(SettingsStore(notes).AnothersOnTheWay(), QString());
}

void TestSettings::unreadableFileIsLeftAlone()
{
    // A file we may write but not read: what it holds is not known, so it is
    // not replaced by a file holding only our line.
    const QString path = m_dir.filePath("writeonly.INI");
    WriteFile(path, "[Other]\nKeep=1\n");
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner | QFileDevice::WriteOther));
    QFile::setPermissions(m_dir.path(), QFileDevice::Permissions(0x7777));
    const auto attempt = [&] { return SettingsStore(path).WriteSetting("Misc", "DiabloSavedGamePath", "/new") ? 1 : 0; };
    QCOMPARE(getuid() == 0 ? RunAsNobody(attempt) : attempt(), 0);
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(ReadFile(path), QByteArray("[Other]\nKeep=1\n"));
}

void TestSettings::valueNoLineCanHoldIsNotWritten_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("line break") << QByteArray("/a\n[Misc]");
    QTest::newRow("carriage return") << QByteArray("/a\r/b");
    QTest::newRow("NUL") << QByteArray("/a\0/b", 5);
}

void TestSettings::valueNoLineCanHoldIsNotWritten()
{
    QFETCH(QByteArray, value);
    const QString path = m_dir.filePath("breaks.INI");
    WriteFile(path, "[Misc]\nDiabloSavedGamePath=/old\n");
    QVERIFY(!SettingsStore(path).WriteSetting("Misc", "DiabloSavedGamePath", QFile::decodeName(value)));
    QCOMPARE(ReadFile(path), QByteArray("[Misc]\nDiabloSavedGamePath=/old\n"));
}

void TestSettings::readOnlyFileIsLeftAlone()
{
    // No write permission bit: the file stays as it is, for its owner and
    // for root alike.
    const QString path = m_dir.filePath("readonly/lanternmoss.INI");
    QVERIFY(QDir().mkpath(m_dir.filePath("readonly")));
    WriteFile(path, "[Misc]\nDiabloSavedGamePath=/old\n");
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadOther));
    QVERIFY(!SettingsStore(path).WriteSetting("Misc", "DiabloSavedGamePath", "/new"));
    QCOMPARE(ReadFile(path), QByteArray("[Misc]\nDiabloSavedGamePath=/old\n"));
    QCOMPARE(QDir(m_dir.filePath("readonly")).entryList(QDir::Files | QDir::Hidden), QStringList{"lanternmoss.INI"});
}

void TestSettings::danglingLinkIsWrittenThrough()
{
    // A link to a file in a dotfiles folder that is not made yet, through a
    // second, relative link.
    QVERIFY(QDir().mkpath(m_dir.filePath("dangling/dotfiles")));
    const QString link = m_dir.filePath("dangling/lanternmoss.INI");
    QVERIFY(QFile::link("dotfiles/hop.INI", link));
    QVERIFY(QFile::link(m_dir.filePath("dangling/dotfiles/real.INI"), m_dir.filePath("dangling/dotfiles/hop.INI")));
    QVERIFY(SettingsStore(link).WriteSetting("Misc", "DiabloSavedGamePath", "/new"));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(ReadFile(m_dir.filePath("dangling/dotfiles/real.INI")), QByteArray("[Misc]\nDiabloSavedGamePath=/new\n"));
}

void TestSettings::leftoversOfKilledWrites_data()
{
    QTest::addColumn<QByteArray>("leftover");
    QTest::addColumn<bool>("locked");  // a write in progress holds it
    QTest::addColumn<bool>("removed");
    const QByteArray cut = "[Other]\nK=1\n[Misc]\nDiabloSavedGamePath=/killed";
    QTest::newRow("a write cut in its value") << cut << false << true;
    QTest::newRow("a write cut in its key") << cut.left(cut.indexOf("Path")) << false << true;
    QTest::newRow("a write cut in a line it keeps") << cut.left(9) << false << true;
    QTest::newRow("an empty one") << QByteArray() << false << true;
    QTest::newRow("a write still going on") << cut << true << false;
    QTest::newRow("something else by that name") << QByteArray("[Other]\nK=2\n") << false << false;
    QTest::newRow("notes by that name") << QByteArray("my notes\n") << false << false;
}

void TestSettings::leftoversOfKilledWrites()
{
    // What a killed write left goes at the next write; only that.
    QFETCH(QByteArray, leftover);
    QFETCH(bool, locked);
    QFETCH(bool, removed);
    QTemporaryDir dir;
    const QString path = dir.filePath("lanternmoss.INI");
    WriteFile(path, "[Other]\nK=1\n[Misc]\nDiabloSavedGamePath=/old\n");
    const QString temp = dir.filePath(".lanternmoss.INI.Ab3dE9");
    WriteFile(temp, leftover);
    QFile held(temp);
    QVERIFY(held.open(QIODevice::ReadOnly));
    if (locked)
        QCOMPARE(flock(held.handle(), LOCK_EX | LOCK_NB), 0);
    QVERIFY(SettingsStore(path).WriteSetting("Misc", "DiabloSavedGamePath", "/new"));
    QCOMPARE(ReadFile(path), QByteArray("[Other]\nK=1\n[Misc]\nDiabloSavedGamePath=/new\n"));
    QCOMPARE(QFile::exists(temp), !removed);
}

void TestSettings::tempFileSyncedBeforeRename()
{
    // Under strace, a write by another run of this test: the temporary file
    // is synced before it is renamed over the settings file.
    const QString path = m_dir.filePath("traced/lanternmoss.INI");
    QVERIFY(QDir().mkpath(m_dir.filePath("traced")));
    WriteFile(path, "[Misc]\nDiabloSavedGamePath=/old\n");
    const QString trace = m_dir.filePath("traced.txt");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TST_SETTINGS_WRITE", path);
    process.setProcessEnvironment(env);
    process.start("strace", {"-f", "-qq", "-y", "-o", trace, "-e", "trace=fsync,rename,renameat,renameat2",
                             QCoreApplication::applicationFilePath()});
    QVERIFY2(process.waitForStarted(), "strace is missing (scripts/install-deps)");
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(ReadFile(path), QByteArray("[Misc]\nDiabloSavedGamePath=/new\n"));
    QStringList events;
    for (const QString& line : QString::fromUtf8(ReadFile(trace)).split('\n')) {
        if (line.contains("fsync(") && line.contains("/.lanternmoss.INI."))
            events << "temp synced";
        else if (line.contains("rename") && line.contains("/.lanternmoss.INI."))
            events << "renamed";
    }
    QCOMPARE(events, QStringList({"temp synced", "renamed"}));
}

int main(int argc, char** argv)
{
    // The write that tempFileSyncedBeforeRename traces.
    if (const QByteArray path = qgetenv("TST_SETTINGS_WRITE"); !path.isEmpty())
        return SettingsStore(QFile::decodeName(path)).WriteSetting("Misc", "DiabloSavedGamePath", "/new") ? 0 : 1;
    QCoreApplication app(argc, argv);
    TestSettings test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_settings.moc"

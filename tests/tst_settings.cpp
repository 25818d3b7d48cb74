// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/profile_file.h"
#include "app/settings_store.h"

#include "save_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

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
    void unreadableFileIsLeftAlone();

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
                                 QString("\""), QString("C:\\Diablo\\Save\\Game00.sav"), QString("x;y.sav")}) {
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

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"

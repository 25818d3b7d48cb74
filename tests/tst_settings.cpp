// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/settings_store.h"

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
                                 QString("a,b;c#d=e \"f\" 'g' \\h @i"), QString::fromUtf8("/tmp/Zoë/魔/é.sav")}) {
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

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"

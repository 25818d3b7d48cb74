// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The copy of the save that every Reset makes first.

#include "save_fixture.h"

#include "savefile/exclusive_file.h"
#include "savefile/io_failure.h"
#include "savefile/reset_journal.h"
#include "savefile/save_backup.h"
#include "savefile/save_file.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace savefile;

namespace {

QStringList Names(const std::vector<std::string>& paths)
{
    QStringList names;
    for (const std::string& path : paths)
        names << QFileInfo(QString::fromStdString(path)).fileName();
    return names;
}

// Backs the save up as if at `now`.
std::string BackUpAt(const QString& save, std::time_t now)
{
    auto file = ExclusiveFile::Open(Bytes(save));
    if (!file)
        qFatal("cannot open %s", qPrintable(save));
    return BackUp(*file, BackupsFolder(), now);
}

// 2026-12-16 12:00:00 in local time, plus `seconds`.
std::time_t Noon(int seconds = 0)
{
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 16;
    local.tm_hour = 12;
    local.tm_sec = seconds;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

}  // namespace

class TestBackup : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void resetBacksUpTheSaveFirst();
    void folderNames_data();
    void folderNames();
    void keepsNewestTwenty();
    void sameSecondKeptApart();
    void failedBackupWritesNothing_data();
    void failedBackupWritesNothing();
    void sparseSaveStaysSparse();

private:
    QString path(const QString& name = QStringLiteral("Game00.sav")) const { return m_dir->filePath(name); }
    std::string fullPath() const { return Bytes(path()); }
    QString backupFolder() const
    {
        return QString::fromStdString(BackupFolderFor(fullPath(), BackupsFolder()));
    }

    std::optional<QTemporaryDir> m_dir;
};

void TestBackup::init()
{
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
}

void TestBackup::cleanup()
{
    QDir(backupFolder()).removeRecursively();
    m_dir.reset();
}

void TestBackup::resetBacksUpTheSaveFirst()
{
    const QByteArray before = MakeSave(2000);
    WriteFile(path(), before);
    RecordingHost host;
    QCOMPARE(ApplyReset(fullPath(), host), ResetOutcome::Written);

    const auto backups = ListBackups(fullPath(), BackupsFolder());
    QCOMPARE(backups.size(), 1u);
    const QString copy = QString::fromStdString(backups.front());
    QVERIFY2(QRegularExpression("^Game00-\\d{8}-\\d{6}\\.sav$").match(QFileInfo(copy).fileName()).hasMatch(),
             qPrintable(copy));
    QCOMPARE(QFileInfo(copy).absolutePath(), backupFolder());
    QCOMPARE(ReadFile(copy), before);
    QVERIFY(ReadFile(path()) != before);
    // Private to the user, like the save's journal.
    QCOMPARE(QFileInfo(backupFolder()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
}

void TestBackup::folderNames_data()
{
    QTest::addColumn<QString>("save");
    QTest::addColumn<QString>("readable");  // the folder's name without the hash
    QTest::newRow("wine") << "/home/p/.wine/drive_c/Diablo/Save/Game00.sav" << "wine-Diablo";
    QTest::newRow("proton") << "/home/p/.local/share/Steam/steamapps/compatdata/2000/pfx/drive_c/GOG Games/Diablo/SAVE/game00.SAV"
                            << "2000-Diablo";
    QTest::newRow("lutris") << "/home/p/Games/diablo/drive_c/Program Files/Diablo/save/Game00.sav" << "diablo-Diablo";
    QTest::newRow("no prefix") << "/home/p/saves/Game00.sav" << "saves";
    QTest::newRow("save folder, no prefix") << "/srv/Hellfire/Save/Game00.sav" << "Hellfire";
    QTest::newRow("odd characters") << "/home/p/.My Game: ÄÖ/Game00.sav" << "My_Game";
    QTest::newRow("at the root") << "/Game00.sav" << "save";
}

void TestBackup::folderNames()
{
    QFETCH(QString, save);
    QFETCH(QString, readable);
    const std::string folder = BackupFolderFor(save.toStdString(), "/backups");
    const QString name = QString::fromStdString(folder).section('/', -1);
    QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(readable) + "-[0-9a-f]{8}$").match(name).hasMatch(),
             qPrintable(name));
    QVERIFY(QString::fromStdString(folder).startsWith("/backups/"));
    // Another save with the same readable name gets a folder of its own.
    QVERIFY(BackupFolderFor(save.toStdString() + ".other", "/backups") != folder);
}

void TestBackup::keepsNewestTwenty()
{
    WriteFile(path(), MakeSave());
    QVERIFY(QDir().mkpath(backupFolder()));
    WriteFile(backupFolder() + "/notes.txt", "the user's own file");
    for (int second = 0; second < 21; ++second)
        BackUpAt(path(), Noon(second));

    const QStringList kept = Names(ListBackups(fullPath(), BackupsFolder()));
    QCOMPARE(kept.size(), 20);
    QCOMPARE(kept.first(), "Game00-20261216-120020.sav");
    QCOMPARE(kept.last(), "Game00-20261216-120001.sav");
    QVERIFY(QFile::exists(backupFolder() + "/notes.txt"));
}

void TestBackup::sameSecondKeptApart()
{
    WriteFile(path(), MakeSave(2000));
    BackUpAt(path(), Noon());
    WriteFile(path(), MakeSave(3000));
    BackUpAt(path(), Noon());
    BackUpAt(path(), Noon());

    const auto backups = ListBackups(fullPath(), BackupsFolder());
    QCOMPARE(Names(backups), (QStringList{"Game00-20261216-120000-3.sav", "Game00-20261216-120000-2.sav",
                                          "Game00-20261216-120000.sav"}));
    QCOMPARE(ReadFile(QString::fromStdString(backups.back())), MakeSave(2000));
    QCOMPARE(ReadFile(QString::fromStdString(backups.front())), MakeSave(3000));
}

void TestBackup::failedBackupWritesNothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("report");  // %1: the backup's path
    QTest::newRow("data folder is a file") << "file" << "%1 contains an invalid path.";
    QTest::newRow("disk full") << "full" << "Disk full while accessing %1.";
    QTest::newRow("folder not writable") << "nobody" << "Access to %1 was denied.";
}

void TestBackup::failedBackupWritesNothing()
{
    QFETCH(QString, fault);
    QFETCH(QString, report);
    if (fault == "nobody" && getuid() != 0)
        QSKIP("needs root to act as another user");
    WriteFile(path("data"), "a file where the data folder should be");
    QVERIFY(QDir().mkpath(path("locked")));
    QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    if (fault == "file")
        dataHome = QFile::encodeName(path("data"));
    else if (fault == "nobody")
        dataHome = QFile::encodeName(path("locked"));
    const ScopedEnv data("XDG_DATA_HOME", dataHome);
    const ScopedEnv state("XDG_STATE_HOME", QFile::encodeName(path("state")));
    const QString folder = backupFolder();

    const auto resetFails = [&]() -> QString {
        RecordingHost host;
        try {
            std::optional<FileSizeLimit> limit;
            if (fault == "full")
                limit.emplace(10000);  // the save is 20000 bytes
            ApplyReset(fullPath(), host);
        } catch (const IoFailure& failure) {
            const QString copy = QString::fromStdString(failure.path());
            if (!QRegularExpression("^" + QRegularExpression::escape(folder) + "/Game00-\\d{8}-\\d{6}\\.sav$")
                     .match(copy).hasMatch())
                return "the report names " + copy;
            if (QString::fromStdString(FailureReportText(failure)) != report.arg(copy).left(127))
                return "the report says " + QString::fromStdString(FailureReportText(failure));
            if (!host.texts().isEmpty())
                return "messages were shown: " + host.texts().join('|');
            return {};
        }
        return "the Reset did not fail";
    };

    QString fault_seen;
    if (fault == "nobody") {
        // Everybody may enter the data folder, only root may write in it.
        ShareWithNobody(m_dir->path(), path());
        QVERIFY(QFile::setPermissions(path("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                          | QFileDevice::ExeOther));
        QVERIFY(QDir().mkpath(path("state")));
        QVERIFY(QFile::setPermissions(path("state"), QFileDevice::Permissions(0x7777)));
        const int code = RunAsNobody([&] {
            const QString result = resetFails();
            if (!result.isEmpty())
                qWarning("%s", qPrintable(result));
            return result.isEmpty() ? 0 : 1;
        });
        QCOMPARE(code, 0);
    } else {
        WriteFile(path(), MakeSave());
        const QString result = resetFails();
        QVERIFY2(result.isEmpty(), qPrintable(result));
    }
    QCOMPARE(ReadFile(path()), MakeSave());
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(QDir(path("state/lanternmoss")).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestBackup::sparseSaveStaysSparse()
{
    // 4 GiB long, holding 20 KB: a save at the start and 4 KB far out.
    constexpr off_t kLength = off_t{4} << 30;
    constexpr off_t kFarOut = off_t{3} << 30;
    WriteFile(path(), MakeSave());
    const QByteArray farBytes(4096, 'x');
    {
        const int fd = open(Bytes(path()).c_str(), O_WRONLY);
        QVERIFY(fd >= 0);
        QCOMPARE(pwrite(fd, farBytes.data(), farBytes.size(), kFarOut), farBytes.size());
        QCOMPARE(ftruncate(fd, kLength), 0);
        close(fd);
    }
    struct stat original {};
    QCOMPARE(stat(Bytes(path()).c_str(), &original), 0);
    if (original.st_blocks * 512 > 64 * 1024)
        QSKIP("the test folder's file system keeps no holes");

    const std::string copy = BackUpAt(path(), Noon());
    struct stat copied {};
    QCOMPARE(stat(copy.c_str(), &copied), 0);
    QCOMPARE(copied.st_size, kLength);
    QVERIFY2(copied.st_blocks * 512 <= 64 * 1024, qPrintable(QString::number(copied.st_blocks * 512)));

    QFile file(QString::fromStdString(copy));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.read(20000), MakeSave());
    QCOMPARE(file.read(4096), QByteArray(4096, '\0'));
    QVERIFY(file.seek(kFarOut - 4096));
    QCOMPARE(file.read(2 * 4096), QByteArray(4096, '\0') + farBytes);
    QVERIFY(file.seek(kLength - 4096));
    QCOMPARE(file.read(8192), QByteArray(4096, '\0'));
}

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"

// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The copy of the save that every Reset makes first.

#include "save_fixture.h"

#include "backups/save_backup.h"
#include "fileio/exclusive_file.h"
#include "fileio/io_failure.h"
#include "journal/reset_journal.h"
#include "savefile/save_file.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <unordered_map>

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

const QString kCopyName = "Game00-(\\d{4})-\\d{8}-\\d{6}\\.sav";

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

// A save that differs from every other one `n` gives.
QByteArray NthSave(int n)
{
    QByteArray bytes = MakeSave(2000);
    bytes[1000] = char(n);
    bytes[1001] = char(n >> 8);
    return bytes;
}

// Two paths of saves in `folder` whose backup folders start from one name.
std::pair<QString, QString> CollidingSaves(const QString& folder)
{
    std::unordered_map<std::string, int> seen;
    for (int n = 0;; ++n) {
        const QString save = QString("%1/%2/wine/drive_c/Diablo/Save/Game00.sav").arg(folder).arg(n);
        const auto [at, fresh] = seen.emplace(BackupFolderName(Bytes(save)), n);
        if (!fresh)
            return {QString("%1/%2/wine/drive_c/Diablo/Save/Game00.sav").arg(folder).arg(at->second), save};
    }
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
    void keepsTheTwentyMadeLast_data();
    void keepsTheTwentyMadeLast();
    void forgedNumbersHideNoCopy_data();
    void forgedNumbersHideNoCopy();
    void unchangedSaveNotCopiedAgain();
    void savesNeverShareAFolder();
    void failedBackupWritesNothing_data();
    void failedBackupWritesNothing();
    void sparseSaveStaysSparse();

private:
    QString path(const QString& name = QStringLiteral("Game00.sav")) const { return m_dir->filePath(name); }
    std::string fullPath() const { return Bytes(path()); }
    // Where the save's copies go while no other save claims the name.
    QString backupFolder() const
    {
        return QString::fromStdString(BackupsFolder() + "/" + BackupFolderName(fullPath()));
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
    QDir(QString::fromStdString(BackupsFolder())).removeRecursively();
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
    QVERIFY2(QRegularExpression("^Game00-0001-\\d{8}-\\d{6}\\.sav$").match(QFileInfo(copy).fileName()).hasMatch(),
             qPrintable(copy));
    QCOMPARE(QFileInfo(copy).absolutePath(), backupFolder());
    QCOMPARE(ReadFile(copy), before);
    // The folder says whose copies it keeps.
    QCOMPARE(ReadFile(backupFolder() + "/save-path.txt"), QFile::encodeName(path()) + "\n");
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
    const QString name = QString::fromStdString(BackupFolderName(save.toStdString()));
    QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(readable) + "-[0-9a-f]{8}$").match(name).hasMatch(),
             qPrintable(name));
    // Another save with the same readable name starts from a name of its own.
    QCOMPARE_NE(QString::fromStdString(BackupFolderName(save.toStdString() + ".other")), name);
}

void TestBackup::keepsTheTwentyMadeLast_data()
{
    QTest::addColumn<int>("step");  // seconds between one copy and the next
    QTest::addColumn<bool>("zones");  // the time zone changes between copies
    QTest::newRow("clock going forward") << 1 << false;
    QTest::newRow("clock set back a year") << -365 * 24 * 3600 << false;
    QTest::newRow("time zone changed between copies") << 0 << true;
}

void TestBackup::keepsTheTwentyMadeLast()
{
    // The copies are kept in the order they were made, whatever the clock and
    // the time zone say; copies from before they had numbers come below them.
    QFETCH(int, step);
    QFETCH(bool, zones);
    QVERIFY(QDir().mkpath(backupFolder()));
    WriteFile(backupFolder() + "/notes.txt", "the user's own file");
    WriteFile(backupFolder() + "/Game00-20261216-110000.sav", "an older version's copy");
    WriteFile(backupFolder() + "/Game00-20301216-110000.sav", "an older version's copy, clock ahead");
    const QByteArray zone = qgetenv("TZ");
    const auto restoreZone = qScopeGuard([&] {
        qputenv("TZ", zone);
        tzset();
    });

    std::string last;
    for (int n = 1; n <= 19; ++n) {
        if (zones) {
            qputenv("TZ", n % 2 ? "Pacific/Kiritimati" : "Pacific/Pago_Pago");  // 25 hours apart
            tzset();
        }
        WriteFile(path(), NthSave(n));
        last = BackUpAt(path(), Noon() + std::time_t{step} * n);
    }

    const QStringList kept = Names(ListBackups(fullPath(), BackupsFolder()));
    QCOMPARE(kept.size(), 20);
    QCOMPARE(QString::fromStdString(last), backupFolder() + "/" + kept.first());
    QCOMPARE(ReadFile(QString::fromStdString(last)), NthSave(19));
    QCOMPARE(QRegularExpression(kCopyName).match(kept.first()).captured(1), "0019");
    QCOMPARE(QRegularExpression(kCopyName).match(kept.at(18)).captured(1), "0001");
    QCOMPARE(kept.last(), "Game00-20301216-110000.sav");
    QVERIFY(QFile::exists(backupFolder() + "/notes.txt"));

    WriteFile(path(), NthSave(20));
    BackUpAt(path(), Noon() - 10 * 365 * 24 * 3600);
    const QStringList after = Names(ListBackups(fullPath(), BackupsFolder()));
    QCOMPARE(after.size(), 20);
    QCOMPARE(QRegularExpression(kCopyName).match(after.first()).captured(1), "0020");
    QCOMPARE(after.mid(1), kept.mid(0, 19));
}

void TestBackup::forgedNumbersHideNoCopy_data()
{
    QTest::addColumn<QString>("forged");  // the number in a copy's name put there by hand
    QTest::addColumn<QString>("next");    // the number of the copy made next; empty: none can be
    QTest::addColumn<bool>("listed");     // whether the forged copy counts as one of ours
    QTest::newRow("nine digits") << "999999999" << "1000000000" << true;
    QTest::newRow("leading zeros") << "00000000000000000000007" << "0008" << true;
    QTest::newRow("too large to be ours") << "99999999999999999999" << "0001" << false;
    QTest::newRow("the largest") << "999999999999999999" << "" << true;
}

void TestBackup::forgedNumbersHideNoCopy()
{
    // A copy numbered by hand never makes later copies unlisted or unpruned:
    // a number of any length is read; one too large to be ours is left alone.
    QFETCH(QString, forged);
    QFETCH(QString, next);
    QFETCH(bool, listed);
    WriteFile(path(), NthSave(1));
    BackUpAt(path(), Noon());  // makes the folder and its record
    QDir(backupFolder()).removeRecursively();
    QVERIFY(QDir().mkpath(backupFolder()));
    WriteFile(backupFolder() + "/save-path.txt", QFile::encodeName(path()) + "\n");
    const QString forgedCopy = backupFolder() + "/Game00-" + forged + "-20261216-110000.sav";
    WriteFile(forgedCopy, NthSave(0));

    if (next.isEmpty()) {
        WriteFile(path(), NthSave(2));
        QVERIFY_THROWS_EXCEPTION(IoFailure, BackUpAt(path(), Noon()));
        QCOMPARE(Names(ListBackups(fullPath(), BackupsFolder())), QStringList{QFileInfo(forgedCopy).fileName()});
        return;
    }
    std::string newest;
    for (int n = 2; n <= 25; ++n) {
        WriteFile(path(), NthSave(n));
        newest = BackUpAt(path(), Noon(n));
        if (n == 2)
            QVERIFY2(QFileInfo(QString::fromStdString(newest)).fileName().startsWith("Game00-" + next + "-"),
                     newest.c_str());
    }
    const QStringList kept = Names(ListBackups(fullPath(), BackupsFolder()));
    QCOMPARE(kept.size(), 20);
    QCOMPARE(kept.first(), QFileInfo(QString::fromStdString(newest)).fileName());
    // Ours, it was pruned with the oldest; not ours, it is left where it was.
    QCOMPARE(QFile::exists(forgedCopy), !listed);
}

void TestBackup::unchangedSaveNotCopiedAgain()
{
    // Three Resets with the same values: the save as it was, then as reset;
    // the third finds the save as the last copy holds it.
    const QByteArray before = MakeSave(2000);
    WriteFile(path(), before);
    RecordingHost host;
    for (int i = 0; i < 3; ++i)
        QCOMPARE(ApplyReset(fullPath(), host), ResetOutcome::Written);
    const QByteArray reset = ReadFile(path());

    const auto backups = ListBackups(fullPath(), BackupsFolder());
    QCOMPARE(backups.size(), 2u);
    QCOMPARE(ReadFile(QString::fromStdString(backups[0])), reset);
    QCOMPARE(ReadFile(QString::fromStdString(backups[1])), before);
    // A backup of the unchanged save names the copy that holds it.
    QCOMPARE(BackUpAt(path(), Noon()), backups[0]);
    QCOMPARE(QDir(backupFolder()).entryList(QDir::Files | QDir::Hidden).size(), 3);  // and the record
}

void TestBackup::savesNeverShareAFolder()
{
    // Two saves whose folder names are the same, hash and all: the second
    // gets a folder of its own, and one's copies never prune the other's.
    const auto [first, second] = CollidingSaves(m_dir->path());
    for (const QString& save : {first, second}) {
        QVERIFY(QDir().mkpath(QFileInfo(save).absolutePath()));
        WriteFile(save, NthSave(0));
    }
    const std::string secondCopy = BackUpAt(second, Noon());
    for (int n = 1; n <= 21; ++n) {
        WriteFile(first, NthSave(n));
        BackUpAt(first, Noon(n));
    }

    const auto firstCopies = ListBackups(Bytes(first), BackupsFolder());
    const auto secondCopies = ListBackups(Bytes(second), BackupsFolder());
    QCOMPARE(firstCopies.size(), 20u);
    QCOMPARE(secondCopies, std::vector<std::string>{secondCopy});
    const QString secondFolder = QFileInfo(QString::fromStdString(secondCopy)).absolutePath();
    const QString firstFolder = QFileInfo(QString::fromStdString(firstCopies[0])).absolutePath();
    QCOMPARE(firstFolder, secondFolder + "-2");
    QCOMPARE(ReadFile(secondFolder + "/save-path.txt"), QFile::encodeName(second) + "\n");
    QCOMPARE(ReadFile(firstFolder + "/save-path.txt"), QFile::encodeName(first) + "\n");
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
            if (!QRegularExpression("^" + QRegularExpression::escape(folder) + "/" + kCopyName + "$")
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
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression("^(?!save-path\\.txt$)")),
             QStringList());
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

    // Unchanged, it is compared through its data alone and not copied again.
    QCOMPARE(BackUpAt(path(), Noon(1)), copy);
}

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"

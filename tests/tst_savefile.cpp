// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "save_fixture.h"

#include "backups/save_backup.h"
#include "fileio/crc32.h"
#include "fileio/exclusive_file.h"
#include "fileio/file_identity.h"
#include "fileio/io_failure.h"
#include "format/layout.h"
#include "journal/reset_journal.h"
#include "savefile/save_file.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QTest>

#include <atomic>
#include <span>
#include <csignal>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace savefile;

// Qt Test carries data-table values in QVariant, so an enum of the fixture's needs this
// declaration before addColumn and QFETCH can use it. It has to stand at global scope, ahead of
// the anonymous namespace.
Q_DECLARE_METATYPE(FileHolder::Mode)

namespace {

// Bytes a reset may change: the name, the seed and the two markers.
bool InResetRange(qsizetype offset)
{
    // Each range is half open: with offset 1383 and width 14, the name covers bytes 1383 to 1396
    // and byte 1397 is already outside. The casts keep the comparison signed, since qsizetype is
    // signed.
    for (const ByteRange& range : {kCharacterName, kDungeonSeed, kFirstResetMarker, kSecondResetMarker}) {
        if (offset >= qsizetype(range.offset) && offset < qsizetype(range.offset + range.width))
            return true;
    }
    return false;
}

// The expected text is spelled out here, not taken from the library, so a change of wording there
// fails the tests. The path is the full one, even where the caller opened the save by a relative
// path.
QString InterruptedText(const QString& path)
{
    return "The last Reset of " + path + " was interrupted. The save has been put back as it was before it.";
}

// Hidden and System widen the listing to dot files and special files, so that leftovers other than
// plain journals are counted too. A folder that does not exist yet gives an empty list, which the
// callers read as no journals left.
QStringList JournalsLeft()
{
    return QDir(QString::fromStdString(JournalFolder())).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

}  // namespace

// Runs the save-file library against real files and checks returned outcomes, messages and file
// bytes alike. A slot named like another plus _data fills its table, and the test then runs once
// per row, with init() before and cleanup() after each. The rows share one temporary folder and
// the journal folder, so a test must take away any journal that the library is meant to leave.
// Tests that need another user or a mount fork, or run a callback as "nobody", and skip where the
// machine does not allow it.
class TestSaveFile : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_dir.isValid()); }
    // Runs after each row, also after one that failed or was skipped. Only the default save is
    // removed; other files a test made stay in the shared folder until the object goes, so later
    // rows must cope with them.
    void cleanup()
    {
        // A test may have left the save read-only; the next one starts afresh.
        QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::remove(path());
        // Opening a save looks at the journals in the shared state folder, so one left behind
        // could change the result of the next test. This makes the test that left it fail, not a
        // later one.
        QCOMPARE(JournalsLeft(), QStringList());
    }

    void signature_data();
    void signature();
    void foldersNotOursAreNotTrusted_data();
    void foldersNotOursAreNotTrusted();
    void firstFormatJournalSettled_data();
    void firstFormatJournalSettled();
    void unmatchedJournalsExpire_data();
    void unmatchedJournalsExpire();
    void readsNameAndSeed();
    void nameBytesRoundTrip();
    void readsShortFile();
    void resetWritesEncodedValues_data();
    void resetWritesEncodedValues();
    void resetTouchesOnlyItsRanges();
    void resetGrowsShortFile();
    void unusableFiles_data();
    void unusableFiles();
    void readOnlyFileDoesNotOpen_data();
    void readOnlyFileDoesNotOpen();
    void openElsewhereSeenWithoutLease_data();
    void openElsewhereSeenWithoutLease();
    void lockAloneKeepsOthersOut();
    void heldThroughAVanishedMountIsSeen();
    void scanNeverWaitsOnOtherFileSystems();
    void refusedValuesWriteNothing();
    void resetWritesOnlyIntoSave_data();
    void resetWritesOnlyIntoSave();
    void resetRacingSwapsWritesOnlySaves();
    void failedResetLeavesSaveUnchanged();
    void interruptedResetIsPlayedBack_data();
    void interruptedResetIsPlayedBack();
    void journalWeighedAgainstTheSave_data();
    void journalWeighedAgainstTheSave();
    void journalFoundHoweverTheSaveIsReached_data();
    void journalFoundHoweverTheSaveIsReached();
    void journalNeverAppliedToAnotherFile();
    void journalCheckedBeforeUse_data();
    void journalCheckedBeforeUse();
    void journalNotWrittenWritesNothing_data();
    void journalNotWrittenWritesNothing();
    void failureReport_data();
    void failureReport();
    void failureReportWithoutErrno();
    void fullPathByTheText_data();
    void fullPathByTheText();
    void reportedPathIsTheOneWritten();

private:
    // Without an argument this is the save under test; with one it names a neighbour in the same
    // folder. Being on the same file system is what lets the tests rename or exchange files
    // between the two names.
    QString path(const QString& name = QStringLiteral("Game00.sav")) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

// Each of the three letters may be replaced by a blank on its own, so "M D" and three blanks pass,
// while another letter, lower case or a zero byte fails. The short rows show that missing bytes do
// not count as blanks: a file of one blank is not a save.
void TestSaveFile::signature_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("valid");
    QTest::newRow("MSD") << QByteArray("MSD") << true;
    QTest::newRow("M D") << QByteArray("M D") << true;
    QTest::newRow(" SD") << QByteArray(" SD") << true;
    QTest::newRow("blanks") << QByteArray("   ") << true;
    QTest::newRow("MSD and more") << MakeSave(100) << true;
    QTest::newRow("lower case") << QByteArray("msd") << false;
    QTest::newRow("MSX") << QByteArray("MSX") << false;
    QTest::newRow("XSD") << QByteArray("XSD") << false;
    // The length is given because the constructor would otherwise stop at the zero byte and yield
    // an empty array, turning this row into a copy of the next one.
    QTest::newRow("zero byte") << QByteArray("\0SD", 3) << false;
    QTest::newRow("empty file") << QByteArray() << false;
    QTest::newRow("one blank") << QByteArray(" ") << false;
    QTest::newRow("MS") << QByteArray("MS") << false;
}

void TestSaveFile::signature()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, valid);
    WriteFile(path(), file);
    RecordingHost host;
    QCOMPARE(IsValidSaveFile(Bytes(path()), host), valid);
    // A file with the wrong signature is an answer, not a failure: the host is told nothing, in
    // contrast to a file that cannot be opened.
    QVERIFY(host.messages.empty());
}

void TestSaveFile::readsNameAndSeed()
{
    WriteFile(path(), MakeSave());
    RecordingHost host;
    const NameRead name = ReadCharacterName(Bytes(path()), host);
    QCOMPARE(name.outcome, ReadOutcome::Read);
    QCOMPARE(name.name, std::string("Bob"));  // the bytes after the zero are dropped
    std::uint32_t seed = 0;
    QCOMPARE(ReadDungeonSeed(Bytes(path()), seed, host), ReadOutcome::Read);
    // The field is stored with its low byte first, so this value lies in the file as 04 03 02 01.
    // The short-file test relies on that order.
    QCOMPARE(seed, 0x01020304u);
    QVERIFY(host.messages.empty());
}

void TestSaveFile::nameBytesRoundTrip()
{
    // 14 bytes fill the field without a terminator; high bytes are kept as they are.
    const std::string name = "\xC4\xE9\xFF\x80" "Zz-Name_12";
    QCOMPARE(name.size(), size_t(14));
    QByteArray save = MakeSave();
    // The name field starts at 1383 and is 14 bytes wide, so 1397 is the first byte after it. A
    // terminator written after a full-width name would land here.
    const char after = save[1397];
    WriteFile(path(), save);
    RecordingHost host;
    host.values = ResetValues{1, name};
    QCOMPARE(ApplyReset(Bytes(path()), host), ResetOutcome::Written);
    QCOMPARE(ReadCharacterName(Bytes(path()), host).name, name);
    QCOMPARE(ReadFile(path())[1397], after);
}

// A field cut off by the end of the file is still an outcome of Read, together with a message that
// has no caption. Callers therefore cannot tell a short read from a whole one by the outcome
// alone.
void TestSaveFile::readsShortFile()
{
    // The file ends seven bytes into the name field.
    WriteFile(path(), MakeSave(1383 + 7));
    RecordingHost host;
    // Seven bytes are enough for "Bob" and its terminator, so the name comes back whole although
    // the field is incomplete and the message is sent.
    const NameRead name = ReadCharacterName(Bytes(path()), host);
    QCOMPARE(name.outcome, ReadOutcome::Read);
    QCOMPARE(name.name, std::string("Bob"));
    // The seed starts at 1600, beyond this file of 1390 bytes. The preset value must come back as
    // it was, which shows that no byte of the caller's variable is touched when nothing could be
    // read.
    std::uint32_t seed = 4242;
    QCOMPARE(ReadDungeonSeed(Bytes(path()), seed, host), ReadOutcome::Read);
    QCOMPARE(seed, 4242u);
    QCOMPARE(host.texts(), QStringList({"Couldn't read name!", "Couldn't read seed!"}));
    QVERIFY(!host.messages[0].caption && !host.messages[1].caption);

    // Two of the seed's four bytes: they replace the low bytes only.
    WriteFile(path(), MakeSave(1602));
    // A file of 1602 bytes holds 04 03 of the seed. Copied over the low end of 0xAABBCCDD they
    // replace DD and CC, which gives 0xAABB0304; the high half remains the caller's.
    seed = 0xAABBCCDD;
    QCOMPARE(ReadDungeonSeed(Bytes(path()), seed, host), ReadOutcome::Read);
    QCOMPARE(seed, 0xAABB0304u);
}

// The expected bytes are written out by hand, not computed, so that an encoder and a decoder with
// the same mistake cannot agree with each other. Names are padded with zeros to all 14 bytes,
// which also demands that nothing of a longer old name survives.
void TestSaveFile::resetWritesEncodedValues_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("seedBytes");
    QTest::addColumn<QByteArray>("nameField");
    QTest::newRow("largest seed") << 4294967295u << QByteArray("Bob")
                                  << QByteArray("\xFF\xFF\xFF\xFF") << QByteArray("Bob").leftJustified(14, '\0');
    QTest::newRow("seed 1") << 1u << QByteArray("Bob") << QByteArray("\x01\0\0\0", 4)
                            << QByteArray("Bob").leftJustified(14, '\0');
    // 258 is 1 * 256 + 2, so its bytes are 02 01 00 00. Unlike the largest seed, whose four bytes
    // are equal, this row tells the byte orders apart.
    QTest::newRow("seed 258") << 258u << QByteArray("Bob") << QByteArray("\x02\x01\0\0", 4)
                              << QByteArray("Bob").leftJustified(14, '\0');
    QTest::newRow("empty name") << 0u << QByteArray() << QByteArray(4, '\0') << QByteArray(14, '\0');
    QTest::newRow("full name") << 0u << QByteArray("Fourteen_chars") << QByteArray(4, '\0')
                               << QByteArray("Fourteen_chars");
}

void TestSaveFile::resetWritesEncodedValues()
{
    QFETCH(quint32, seed);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, seedBytes);
    QFETCH(QByteArray, nameField);
    WriteFile(path(), MakeSave());
    RecordingHost host;
    host.values = ResetValues{seed, name.toStdString()};
    QCOMPARE(ApplyReset(Bytes(path()), host), ResetOutcome::Written);
    const QByteArray after = ReadFile(path());
    QCOMPARE(after.mid(1600, 4), seedBytes);
    QCOMPARE(after.mid(1383, 14), nameField);
    // The two markers have the same values whatever the seed and name are: 16 zero bytes at 1732,
    // and a 1 stored low byte first in the four bytes at 17024.
    QCOMPARE(after.mid(1732, 16), QByteArray(16, '\0'));
    QCOMPARE(after.mid(17024, 4), QByteArray("\x01\0\0\0", 4));
    // The host is asked for the values exactly once in a Reset. Asking may mean a dialog for a
    // real host, so a second request would be visible.
    QCOMPARE(host.valuesTaken, 1);
    QVERIFY(host.messages.empty());
}

void TestSaveFile::resetTouchesOnlyItsRanges()
{
    // At 40000 bytes the save reaches well past the last range, which ends at 17028. That way the
    // test also covers the tail, and the size check shows that a long save is neither cut nor
    // extended.
    const QByteArray before = MakeSave(40000);
    WriteFile(path(), before);
    RecordingHost host;
    QCOMPARE(ApplyReset(Bytes(path()), host), ResetOutcome::Written);
    const QByteArray after = ReadFile(path());
    QCOMPARE(after.size(), before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (!InResetRange(i) && before[i] != after[i])
            QFAIL(qPrintable(QStringLiteral("byte %1 changed").arg(i)));
    }
}

// The second marker lies at 17024 to 17027, so a shorter save has to grow to 17028 bytes. With
// 2000 bytes to begin with, name, seed and first marker fall inside the old content and only the
// second marker is beyond it.
void TestSaveFile::resetGrowsShortFile()
{
    const QByteArray before = MakeSave(2000);
    WriteFile(path(), before);
    RecordingHost host;
    QCOMPARE(ApplyReset(Bytes(path()), host), ResetOutcome::Written);
    const QByteArray after = ReadFile(path());
    QCOMPARE(after.size(), 17028);
    QCOMPARE(after.left(1383), before.left(1383));
    // The first marker ends at 1748, so the 252 bytes from there to the old end at 2000 must be
    // the ones the save had.
    QCOMPARE(after.mid(1748, 2000 - 1748), before.mid(1748));
    // Nothing writes the 15024 bytes between the old end and the second marker. They must read as
    // zeros, not as leftovers of some buffer.
    QCOMPARE(after.mid(2000, 17024 - 2000), QByteArray(17024 - 2000, '\0'));
    QCOMPARE(after.right(4), QByteArray("\x01\0\0\0", 4));
}

void TestSaveFile::unusableFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("exists");  // false: silent, and Reset says the file does not exist
    // This row shares its kind with the next one; the test replaces the path by an empty string
    // when it sees this tag. Renaming the tag would silently turn it into a second "missing file"
    // row.
    QTest::newRow("empty path") << "missing" << false;
    QTest::newRow("missing file") << "missing" << false;
    QTest::newRow("dangling symlink") << "dangling" << false;
    QTest::newRow("folder") << "folder" << true;
    QTest::newRow("fifo") << "fifo" << true;
    QTest::newRow("socket") << "socket" << true;
    QTest::newRow("device") << "device" << true;
    QTest::newRow("locked by another process") << "locked" << true;
    QTest::newRow("open in another process") << "held" << true;
    QTest::newRow("mapped by another process") << "mapped" << true;
}

// Puts all four operations through the same unusable path. What is absent and what exists but
// cannot be used have to stay apart: the first is silent for the three reading calls and gets a
// single message from the Reset, the second gives the same captioned message four times.
void TestSaveFile::unusableFiles()
{
    QFETCH(QString, kind);
    QFETCH(bool, exists);
    const OddFile odd(m_dir.path(), kind);
    const QString target = QString(QTest::currentDataTag()) == "empty path" ? QString() : odd.path();
    const std::string name = Bytes(target);

    RecordingHost host;
    QVERIFY(!IsValidSaveFile(name, host));
    std::uint32_t seed = 99;
    const auto expectedRead = exists ? ReadOutcome::Unopened : ReadOutcome::Absent;
    QCOMPARE(ReadCharacterName(name, host).outcome, expectedRead);
    QCOMPARE(ReadDungeonSeed(name, seed, host), expectedRead);
    QCOMPARE(seed, 99u);
    // The Reset must stop before it asks for values, so a user is not made to choose a seed and
    // name for a file that cannot be written.
    QCOMPARE(ApplyReset(name, host), ResetOutcome::Stopped);
    QCOMPARE(host.valuesTaken, 0);

    if (exists) {
        // The path in the caption is the one given, not a full path.
        QCOMPARE(host.texts(), QStringList(4, "Couldn't open file!"));
        for (const auto& message : host.messages)
            QCOMPARE(message.caption, std::optional<QString>(target));
    } else {
        QCOMPARE(host.texts(), QStringList{"That file does not exist."});
        QVERIFY(!host.messages[0].caption);
    }
    // Only these kinds are ordinary files holding a save, so only they can be compared. Reading a
    // fifo here, for one, could block the test.
    if (kind == "locked" || kind == "held" || kind == "mapped")
        QCOMPARE(ReadFile(target), MakeSave());
}

void TestSaveFile::readOnlyFileDoesNotOpen_data()
{
    QTest::addColumn<bool>("asRoot");
    QTest::newRow("ordinary user") << false;
    QTest::newRow("root") << true;  // root may write it, but nobody is meant to
}

// All four operations refuse a file without write permission, the reading ones included. The
// ordinary row goes through RunAsNobody; the root row calls the same check in this process, where
// the kernel would let the write through, so the refusal has to come from looking at the
// permission bits.
void TestSaveFile::readOnlyFileDoesNotOpen()
{
    QFETCH(bool, asRoot);
    if (asRoot && getuid() != 0)
        QSKIP("needs root");
    // A temporary folder is open to its owner alone. The execute bit for others lets "nobody" pass
    // through to the save; without it the open would fail because of the folder and the test would
    // prove nothing about the file.
    QVERIFY(QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ExeOwner | QFileDevice::ExeOther));
    WriteFile(path(), MakeSave());
    QVERIFY(QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const std::string name = Bytes(path());
    // The verdict is packed into 0 or 1 so that it can travel back as the result of RunAsNobody.
    // The calls are chained with &&, so one wrong outcome skips the rest; four messages are then
    // only possible when all four calls were made and refused.
    const auto rejectedEverywhere = [&] {
        RecordingHost host;
        std::uint32_t seed = 0;
        const bool rejected = !IsValidSaveFile(name, host)
            && ReadCharacterName(name, host).outcome == ReadOutcome::Unopened
            && ReadDungeonSeed(name, seed, host) == ReadOutcome::Unopened
            && ApplyReset(name, host) == ResetOutcome::Stopped;
        return rejected && host.texts() == QStringList(4, "Couldn't open file!") ? 0 : 1;
    };
    QCOMPARE(asRoot ? rejectedEverywhere() : RunAsNobody(rejectedEverywhere), 0);
    QCOMPARE(ReadFile(path()), MakeSave());
}

void TestSaveFile::openElsewhereSeenWithoutLease_data()
{
    QTest::addColumn<FileHolder::Mode>("mode");
    QTest::newRow("open") << FileHolder::Mode::Open;
    QTest::newRow("mapped, descriptor closed") << FileHolder::Mode::Mapped;
}

void TestSaveFile::openElsewhereSeenWithoutLease()
{
    // Only a file's owner may take a lease; anybody else must look through
    // the other processes' open files and mappings instead.
    QFETCH(FileHolder::Mode, mode);
    if (getuid() != 0)
        QSKIP("needs root to act as another user");
    ShareWithNobody(m_dir.path(), path());
    const std::string name = Bytes(path());
    const int code = RunAsNobody([&] {
        RecordingHost host;
        // Checked before anything holds the file. It shows that "nobody" can open the save at all,
        // so the refusal that follows can only come from the holder.
        const bool aloneValid = IsValidSaveFile(name, host);
        // Created inside the callback, so the holder belongs to the same user as the scan and its
        // open files can be looked through. The lock test below creates its holder outside, as
        // root, to get the opposite.
        FileHolder holder(path(), mode);
        const bool heldValid = IsValidSaveFile(name, host);
        return aloneValid && !heldValid && host.texts() == QStringList{"Couldn't open file!"} ? 0 : 1;
    });
    QCOMPARE(code, 0);
}

void TestSaveFile::lockAloneKeepsOthersOut()
{
    // A process of root's holds the save locked. "nobody" can neither take a
    // lease on it nor see root's open files: only the lock keeps it out.
    if (getuid() != 0)
        QSKIP("needs root to act as another user");
    ShareWithNobody(m_dir.path(), path());
    // Taken before the switch of user, so the lock is root's and stays in place while the callback
    // runs.
    const FileHolder holder(path(), FileHolder::Mode::Locked);
    const std::string name = Bytes(path());
    const int code = RunAsNobody([&] {
        RecordingHost host;
        return !IsValidSaveFile(name, host) && host.texts() == QStringList{"Couldn't open file!"} ? 0 : 1;
    });
    QCOMPARE(code, 0);
}

void TestSaveFile::heldThroughAVanishedMountIsSeen()
{
    // A process of the user's opened the save through a bind mount that was
    // then lazily unmounted: its mount can no longer be looked up anywhere,
    // and a mount that cannot be resolved counts as holding the save.
    if (getuid() != 0)
        QSKIP("needs root to mount and to act as another user");
    ShareWithNobody(m_dir.path(), path());
    const QString bind = path("bind");
    QVERIFY(QDir().mkpath(bind));
    if (QProcess::execute("mount", {"--bind", m_dir.path(), bind}) != 0)
        QSKIP("this machine cannot bind mount");
    // Covers every early return up to the lazy unmount. It is dismissed after that, because the
    // mount point then has nothing left to unmount.
    auto unmount = qScopeGuard([&] { QProcess::execute("umount", {bind}); });
    int ready[2];
    QVERIFY(pipe(ready) == 0);
    // The path through the bind mount is built before the fork, so the child only has to open it.
    // It leads to the same file as path(), which is the one checked at the end.
    const std::string held = Bytes(bind + "/Game00.sav");
    const pid_t holder = fork();
    if (holder == 0) {
        // The group goes first: once the user is no longer root, the process may not change its
        // group any more.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(125);
        // Changing user marks a process as not dumpable, and its entries under /proc then belong
        // to root. Undoing that lets another process of "nobody" look at its open files, so the
        // test reaches the mount lookup and is not stopped by missing access.
        prctl(PR_SET_DUMPABLE, 1);
        // The change of user also clears this setting, so it has to come after setuid. With it the
        // holder does not outlive the test program, even if that dies before its cleanup.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The descriptor is deliberately left open: the endless pause below keeps the file held
        // until the parent kills the process. The byte in the pipe tells the parent whether the
        // open worked.
        const int fd = open(held.c_str(), O_RDONLY);
        (void)!write(ready[1], fd >= 0 ? "1" : "0", 1);
        for (;;)
            pause();
    }
    const auto stopHolder = qScopeGuard([&] {
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
        close(ready[0]);
        close(ready[1]);
    });
    char opened = 0;
    // Waits until the file is open through the bind mount. Unmounting before that would leave the
    // holder with nothing to open.
    QVERIFY(read(ready[0], &opened, 1) == 1 && opened == '1');
    // An ordinary unmount would be refused as busy, since the holder has a file open there. The
    // lazy one takes the mount out of the tree at once and leaves the open file alive.
    QCOMPARE(QProcess::execute("umount", {"-l", bind}), 0);
    unmount.dismiss();

    const std::string name = Bytes(path());
    const int code = RunAsNobody([&] {
        RecordingHost host;
        return !IsValidSaveFile(name, host) && host.texts() == QStringList{"Couldn't open file!"} ? 0 : 1;
    });
    QCOMPARE(code, 0);
}

void TestSaveFile::scanNeverWaitsOnOtherFileSystems()
{
    // Another process of the user holds a file on a FUSE mount whose server
    // is stopped. Anything that looked at that file would wait for as long as
    // the server sleeps; the in-use scan must not.
    if (getuid() != 0)
        QSKIP("needs root to mount and to act as another user");
    ShareWithNobody(m_dir.path(), path());
    const QString source = path("source");
    const QString mount = path("mount");
    QVERIFY(QDir().mkdir(source) && QDir().mkdir(mount));
    WriteFile(source + "/other", "other");
    QVERIFY(QFile::setPermissions(source + "/other", QFile::ReadOwner | QFile::ReadOther));
    // The zero timeouts keep the kernel from answering out of its cache, so looking at the file's
    // attributes really goes to the server. allow_other is needed because root mounts it and
    // "nobody" opens the file.
    StoppableMount stoppable(source, mount, {"allow_other", "attr_timeout=0", "entry_timeout=0"});
    if (!stoppable.skipReason().isEmpty())
        QSKIP(qPrintable(stoppable.skipReason()));

    int ready[2];
    // Two pipes fix the order: ready says that the file is held, go says that the server has been
    // stopped. A scan started before that would pass without proving anything.
    int go[2];
    QVERIFY(pipe(ready) == 0 && pipe(go) == 0);
    const std::string name = Bytes(path());
    const std::string held = Bytes(mount + "/other");
    // The scan runs in a child of its own, because a process waiting on the stopped server cannot
    // check itself. The child forks once more for the holder, so the save is examined by one
    // process while another has the file open.
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(125);
        prctl(PR_SET_DUMPABLE, 1);
        if (fork() == 0) {
            // Ties the holder to the scanning child: when that exits or is ended by the alarm, the
            // kernel kills the holder too and the parent has only one process to wait for.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int fd = open(held.c_str(), O_RDONLY);
            (void)!write(ready[1], fd >= 0 ? "1" : "0", 1);
            for (;;)
                pause();
        }
        const std::string state = UseOwnStateFolderIfClosed();
        char answer = 0;
        (void)!read(go[0], &answer, 1);
        alarm(30);  // a scan that waits on the stopped server ends here
        RecordingHost host;
        const bool valid = IsValidSaveFile(name, host) && host.messages.empty();
        rmdir(state.c_str());
        _exit(valid ? 0 : 1);
    }
    char opened = 0;
    QVERIFY(read(ready[0], &opened, 1) == 1 && opened == '1');
    // The server may only be stopped once the file is open, since opening it needs an answer from
    // the server. Only then is the child released to scan.
    QVERIFY(stoppable.Stop());
    QVERIFY(write(go[1], "g", 1) == 1);
    int status = 0;
    waitpid(child, &status, 0);
    for (const int fd : {ready[0], ready[1], go[0], go[1]})
        close(fd);
    // The alarm ends the child by a signal, so WIFEXITED is false when the scan got stuck. An exit
    // code of 1, checked next, means that it finished but refused the save or sent a message.
    QVERIFY2(WIFEXITED(status), "the scan waited on the stopped file system");
    QCOMPARE(WEXITSTATUS(status), 0);
}

void TestSaveFile::refusedValuesWriteNothing()
{
    WriteFile(path(), MakeSave());
    RecordingHost host;
    // An empty optional stands for a host that gives no values. The Reset has asked once by then
    // and must stop without having changed a byte.
    host.values.reset();
    QCOMPARE(ApplyReset(Bytes(path()), host), ResetOutcome::Stopped);
    QCOMPARE(host.valuesTaken, 1);
    QCOMPARE(ReadFile(path()), MakeSave());
}

void TestSaveFile::resetWritesOnlyIntoSave_data()
{
    QTest::addColumn<bool>("throughSymlink");
    QTest::newRow("renamed over the save") << false;
    QTest::newRow("symlink re-pointed") << true;
}

// The signature is tested on whatever file the Reset itself opens; an earlier answer of
// IsValidSaveFile does not count. The swap is done in two ways, by renaming over the path and by
// re-pointing a link, and in both the text file and the real save must keep their content.
void TestSaveFile::resetWritesOnlyIntoSave()
{
    // The caller tested a save; by the time the Reset opens the path, a text
    // file is there.
    QFETCH(bool, throughSymlink);
    const QByteArray text("a text file, not a save");
    WriteFile(path("notes.txt"), text);
    WriteFile(path("real.sav"), MakeSave());
    QFile::remove(path());
    if (throughSymlink)
        QVERIFY(QFile::link(path("real.sav"), path()));
    else
        WriteFile(path(), MakeSave());
    RecordingHost host;
    QVERIFY(IsValidSaveFile(Bytes(path()), host));

    if (throughSymlink)
        QVERIFY(QFile::remove(path()) && QFile::link(path("notes.txt"), path()));
    else
        QCOMPARE(std::rename(Bytes(path("notes.txt")).c_str(), Bytes(path()).c_str()), 0);

    QCOMPARE(ApplyReset(Bytes(path()), host), ResetOutcome::Stopped);
    // A file without the signature makes the Reset stop silently and before it asks for values,
    // which is why Stopped comes with no message here.
    QVERIFY(host.messages.empty());
    QCOMPARE(host.valuesTaken, 0);
    QCOMPARE(ReadFile(path()), text);
    QCOMPARE(ReadFile(path("real.sav")), MakeSave());
}

void TestSaveFile::resetRacingSwapsWritesOnlySaves()
{
    // Another thread keeps exchanging the save and a text file while Resets
    // run: the text file is never written, whichever name it has.
    const QByteArray text("a text file, not a save");
    WriteFile(path(), MakeSave());
    WriteFile(path("notes.txt"), text);
    const std::string name = Bytes(path());
    const std::string other = Bytes(path("notes.txt"));
    std::atomic<bool> stop = false;
    std::thread swapper([&] {
        // RENAME_EXCHANGE swaps both names in one step, so neither is ever missing in between.
        // That is why "That file does not exist." would be an error in this test.
        while (!stop)
            renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
    });
    RecordingHost host;
    for (int i = 0; i < 300; ++i) {
        // The swap can fall between these two calls or inside either of them. The test before the
        // Reset only makes it more likely that a save is there; it gives no protection, and the
        // Reset has to check for itself.
        if (IsValidSaveFile(name, host))
            ApplyReset(name, host);
    }
    stop = true;
    // The thread must be finished before the files are read, or a swap between the two reads could
    // show the same file twice.
    swapper.join();
    // The loop may stop after an odd or an even number of swaps, so the text can have ended up
    // under either name.
    QVERIFY(ReadFile(path()) == text || ReadFile(path("notes.txt")) == text);
    // A rename in flight can make the kernel refuse the lease for a moment,
    // which reads as a file in use; nothing else may be said.
    QCOMPARE(host.texts().filter("Couldn't open file!").size(), host.texts().size());
}

void TestSaveFile::failedResetLeavesSaveUnchanged()
{
    // A file-size limit stops the growth of a short save halfway through the
    // second marker, after the first marker has been written.
    const QByteArray before = MakeSave(2000);
    WriteFile(path(), before);
    RecordingHost host;
    std::optional<IoFailure> failure;
    try {
        // The second marker starts at 17024, so a limit of 17026 lets two of its four bytes
        // through. The kernel then reports EFBIG, which counts as a full disk. The limit is local
        // to the try block, so it is gone before the checks run.
        const FileSizeLimit limit(17026);
        ApplyReset(Bytes(path()), host);
    } catch (const IoFailure& caught) {
        failure = caught;
    }

    QVERIFY(failure);
    QCOMPARE(failure->cause(), FailureCause::DiskFull);
    QCOMPARE(QString::fromStdString(FailureReportText(*failure)),
             "Disk full while accessing " + path() + ".");
    // Compares length as well as content: the save had grown past 2000 bytes and must have been
    // cut back, with the first marker's old bytes restored.
    QCOMPARE(ReadFile(path()), before);
}

// Whichever operation opens the save first has to put it back, so each of the four gets a row.
void TestSaveFile::interruptedResetIsPlayedBack_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("validity test") << "valid";
    QTest::newRow("name") << "name";
    QTest::newRow("seed") << "seed";
    QTest::newRow("reset") << "reset";
}

void TestSaveFile::interruptedResetIsPlayedBack()
{
    QFETCH(QString, operation);
    const QByteArray before = MakeSave(2000);
    WriteFile(path(), before);
    InterruptReset(path());
    // Makes sure that the interruption really left a changed save. If it had stopped before
    // growing the file, the comparison with the old content below would pass without any playback.
    QCOMPARE(ReadFile(path()).size(), 17028);

    const std::string name = Bytes(path());
    RecordingHost host;
    std::uint32_t seed = 0;
    if (operation == "valid")
        QVERIFY(IsValidSaveFile(name, host));
    else if (operation == "name")
        QCOMPARE(ReadCharacterName(name, host).name, std::string("Bob"));
    else if (operation == "seed")
        QCOMPARE(ReadDungeonSeed(name, seed, host), ReadOutcome::Read);
    else
        QCOMPARE(ApplyReset(name, host), ResetOutcome::Written);

    QCOMPARE(host.texts(), QStringList{InterruptedText(path())});
    QVERIFY(!host.messages[0].caption);
    QCOMPARE(JournalsLeft(), QStringList());
    if (operation == "seed")
        QCOMPARE(seed, 0x01020304u);
    // The Reset row is left out because that call first puts the save back and then writes its own
    // values, so the file rightly differs from what it was.
    if (operation != "reset")
        QCOMPARE(ReadFile(path()), before);

    // Told once only.
    QVERIFY(IsValidSaveFile(name, host));
    QCOMPARE(host.messages.size(), size_t(1));
}

// A Reset writes the first marker, the second marker, the seed and then the name, and
// rangesWritten counts along that order. With 0 or 4 the save is wholly old or wholly new and is
// left alone; 1 to 3 leave a mixture that must be undone.
void TestSaveFile::journalWeighedAgainstTheSave_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("rangesWritten");  // of the Reset's four writes, before it was killed
    QTest::addColumn<QString>("since");      // what happened to the save since
    QTest::addColumn<bool>("putBack");
    QTest::newRow("nothing written") << 2000 << 0 << "" << false;
    QTest::newRow("fully reset") << 2000 << 4 << "" << false;
    QTest::newRow("cut short after the first marker") << 2000 << 1 << "" << true;
    QTest::newRow("cut short after the second marker") << 2000 << 2 << "" << true;
    QTest::newRow("cut short after the seed") << 2000 << 3 << "" << true;
    // At 20000 bytes the save does not grow during a Reset, so its length says nothing about how
    // far the Reset came. The contents of the ranges have to decide.
    QTest::newRow("cut short, a save longer than the markers") << 20000 << 3 << "" << true;
    QTest::newRow("the game rewrote it in place") << 2000 << 2 << "rewrite" << false;
    QTest::newRow("deleted and made again") << 2000 << 2 << "recreate" << false;
    QTest::newRow("replaced by a rename") << 2000 << 2 << "rename" << false;
    QTest::newRow("a backup copied over it") << 2000 << 2 << "backup" << false;
}

void TestSaveFile::journalWeighedAgainstTheSave()
{
    // Only a save that is, range by range, partly as before the Reset and
    // partly as after it is one our Reset left: that alone is put back.
    QFETCH(int, length);
    QFETCH(int, rangesWritten);
    QFETCH(QString, since);
    QFETCH(bool, putBack);
    const QByteArray before = MakeSave(length);
    WriteFile(path(), before);
    InterruptReset(path(), rangesWritten);

    // Stands for a save the game wrote later: another length and another name than either state
    // the journal knows. Playing the journal into it would destroy newer progress.
    QByteArray newer = MakeSave(18000);
    newer.replace(1383, 5, "Newer");
    if (since == "rewrite" || since == "recreate") {
        // Deleting first makes it another file, although the file system may hand out the same
        // inode number again. The rewrite row keeps the file and changes only its content.
        if (since == "recreate")
            QVERIFY(QFile::remove(path()));
        WriteFile(path(), newer);
    } else if (since == "rename") {
        WriteFile(path("Game00.sav.new"), newer);
        QCOMPARE(rename(Bytes(path("Game00.sav.new")).c_str(), Bytes(path()).c_str()), 0);
    } else if (since == "backup") {
        // The same bytes and length as before the Reset, so there is nothing to undo and no
        // message is due.
        WriteFile(path(), before);
    }
    const QByteArray found = ReadFile(path());

    RecordingHost host;
    QVERIFY(IsValidSaveFile(Bytes(path()), host));
    QCOMPARE(host.texts(), putBack ? QStringList{InterruptedText(path())} : QStringList());
    QCOMPARE(ReadFile(path()), putBack ? before : found);
    // The journal is gone in the rows without playback as well. Once it has been weighed against
    // its save it is settled, and it must not be weighed again against a later state.
    QCOMPARE(JournalsLeft(), QStringList());
}

void TestSaveFile::journalFoundHoweverTheSaveIsReached_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("through a linked folder") << "link";
    QTest::newRow("by a relative path") << "relative";
    QTest::newRow("through a bind mount") << "bind";
    QTest::newRow("mounted again under another device number") << "remount";
}

// The interrupted Reset uses one path to the save and the opening another. The link, relative and
// bind rows change the path that is given, and the remount row changes the device number, so
// neither of these can be what ties a journal to its save.
void TestSaveFile::journalFoundHoweverTheSaveIsReached()
{
    QFETCH(QString, way);
    const bool mounts = way == "bind" || way == "remount";
    if (mounts && getuid() != 0)
        QSKIP("needs root to mount");
    const QString real = path("real");
    QVERIFY(QDir().mkpath(real));
    QString opened = real + "/Game00.sav";
    std::vector<QStringList> undo;  // commands that put the machine back, last first
    // Undoes the steps in reverse, because a loop device can only be let go after the file system
    // on it is unmounted. As a guard it also runs when a check returns early or the row is
    // skipped.
    const auto cleanUp = qScopeGuard([&] {
        for (auto step = undo.rbegin(); step != undo.rend(); ++step)
            QProcess::execute(step->first(), step->mid(1));
    });
    // What the command printed, or nothing when it failed.
    const auto run = [&](const QString& program, const QStringList& arguments) -> std::optional<QString> {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    };

    QString loopDevice;
    if (way == "remount") {
        // An ext4 image with room for birth times, on a loop device.
        const QString image = path("disk.img");
        // Resizing fails while the image does not exist; the second half then creates it empty and
        // tries again. 64 << 20 is 64 MiB, which takes up little real space as long as the file is
        // sparse.
        QVERIFY(QFile::resize(image, 64 << 20) || (WriteFile(image, {}), QFile::resize(image, 64 << 20)));
        if (!run("mkfs.ext4", {"-q", "-F", "-I", "256", image}))
            QSKIP("mkfs.ext4 is missing");
        loopDevice = run("losetup", {"-f", "--show", image}).value_or(QString());
        if (loopDevice.isEmpty())
            QSKIP("this machine has no loop devices");
        undo.push_back({"losetup", "-d", loopDevice});
        QVERIFY(run("mount", {loopDevice, real}));
        undo.push_back({"umount", real});
    }
    const QByteArray before = MakeSave(2000);
    WriteFile(real + "/Game00.sav", before);
    InterruptReset(real + "/Game00.sav");

    struct stat was {};
    QCOMPARE(stat(Bytes(real + "/Game00.sav").c_str(), &was), 0);
    if (way == "link") {
        QVERIFY(QFile::link(real, path("link")));
        opened = path("link") + "/Game00.sav";
    } else if (way == "relative") {
        QVERIFY(QDir::setCurrent(real));
        undo.push_back({"true"});
        opened = "Game00.sav";
    } else if (way == "bind") {
        QVERIFY(QDir().mkpath(path("bind")));
        QVERIFY(run("mount", {"--bind", real, path("bind")}));
        undo.push_back({"umount", path("bind")});
        opened = path("bind") + "/Game00.sav";
    } else if (way == "remount") {
        // Another loop device, taken while the first is still held, gives
        // the file system another number.
        QVERIFY(run("umount", {real}));
        // The file system was just unmounted by hand, so its undo step is dropped. The first loop
        // device's step stays in the list, as that device is still attached.
        undo.pop_back();
        const QString again = run("losetup", {"-f", "--show", path("disk.img")}).value_or(QString());
        QVERIFY(!again.isEmpty());
        undo.push_back({"losetup", "-d", again});
        QVERIFY(run("mount", {again, real}));
        undo.push_back({"umount", real});
        struct stat now {};
        QCOMPARE(stat(Bytes(opened).c_str(), &now), 0);
        // Checks the premise of the row: with an unchanged device number, finding the journal
        // would prove nothing.
        QVERIFY(now.st_dev != was.st_dev);
    }

    RecordingHost host;
    QVERIFY(IsValidSaveFile(Bytes(opened), host));
    // Worked out while the current folder is still the one the relative path starts from. After
    // the change of folder below, the same text would lead elsewhere.
    const QString shown = QString::fromStdString(FullPath(Bytes(opened)));
    if (way == "relative")
        QVERIFY(QDir::setCurrent(m_dir.path()));
    QCOMPARE(host.texts(), QStringList{InterruptedText(shown)});
    QCOMPARE(ReadFile(real + "/Game00.sav"), before);
    QCOMPARE(JournalsLeft(), QStringList());
}

// The copy holds the same mixture of old and new ranges, so its content alone would call for
// playback. Only the identity of the file keeps the journal away from it.
void TestSaveFile::journalNeverAppliedToAnotherFile()
{
    // A copy of a half-reset save is another file with the same bytes: the
    // journal is not its, and stays for the save it was written for.
    const QByteArray before = MakeSave(2000);
    WriteFile(path(), before);
    InterruptReset(path());
    const QByteArray halfReset = ReadFile(path());
    WriteFile(path("copy.sav"), halfReset);

    RecordingHost host;
    QVERIFY(IsValidSaveFile(Bytes(path("copy.sav")), host));
    QCOMPARE(host.texts(), QStringList());
    QCOMPARE(ReadFile(path("copy.sav")), halfReset);
    QCOMPARE(JournalsLeft().size(), 1);

    // The journal has survived the opening of the copy and still does its work for the save it
    // belongs to.
    QVERIFY(IsValidSaveFile(Bytes(path()), host));
    QCOMPARE(host.texts(), QStringList{InterruptedText(path())});
    QCOMPARE(ReadFile(path()), before);
}

void TestSaveFile::journalCheckedBeforeUse_data()
{
    QTest::addColumn<QString>("forgery");
    QTest::addColumn<bool>("stays");  // what is not provably a journal of ours is not ours to remove
    // These rows are damaged or forged journals that still start as this program's do, so they are
    // removed. The three rows after the loop cannot be recognised as ours in a known version and
    // must stay.
    for (const char* forgery : {"cut short", "last byte missing", "one byte too long", "checksum wrong",
                                "a range count of 17", "a range wider", "a range moved", "the markers' bytes",
                                "length after short of the markers", "length after of 1 TiB",
                                "length before of 0"})
        QTest::newRow(forgery) << QString(forgery) << false;
    QTest::newRow("another version") << "another version" << true;
    QTest::newRow("empty") << "empty" << true;
    QTest::newRow("another program's file") << "another program's file" << true;
}

void TestSaveFile::journalCheckedBeforeUse()
{
    // A journal is taken only as this program writes it: cut off (torn) or
    // describing another Reset than ours (forged, with a valid checksum), it
    // is removed and the save is not touched. A file that does not start as
    // our journals do is not ours: it is left where it is.
    QFETCH(QString, forgery);
    QFETCH(bool, stays);
    WriteFile(path(), MakeSave(2000));
    InterruptReset(path());
    const QByteArray halfReset = ReadFile(path());
    // The row started without journals, so the first entry is the one just written. If there were
    // none, value(0) would give an empty name and the size check below would fail, with no access
    // out of range.
    const QString journal = QString::fromStdString(JournalFolder()) + "/" + JournalsLeft().value(0);
    QByteArray bytes = ReadFile(journal);
    QCOMPARE(bytes.size(), qsizetype(kJournalSize));

    JournalRecord record;
    QCOMPARE(DecodeJournal(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size()), record),
             JournalCheck::Whole);
    // Encodes the altered record anew, so its checksum fits. Such a forgery can only be caught by
    // comparing the fields with what a Reset of this program would write.
    const auto encoded = [&] {
        const auto forged = EncodeJournal(record);
        return QByteArray(reinterpret_cast<const char*>(forged.data()), forged.size());
    };
    if (forgery == "empty")
        bytes.clear();
    else if (forgery == "another program's file")
        bytes = "a note of another program's, under a name like a journal's\n";
    else if (forgery == "cut short")
        bytes.truncate(100);
    else if (forgery == "last byte missing")
        bytes.chop(1);
    else if (forgery == "one byte too long")
        bytes.append('\0');
    else if (forgery == "checksum wrong")
        bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 0x40);
    else if (forgery == "another version")
        bytes[7] = 3;
    else {
        // Each change breaks one rule: a count above the 16 bytes of the widest range, a seed
        // range wider than 4, a shifted name range, a second marker that does not start with 1, a
        // final length one short of 17028 or absurdly large, and a save that was empty before.
        if (forgery == "a range count of 17")
            record.ranges[0].countBefore = 17;
        else if (forgery == "a range wider")
            record.ranges[2].width = 5;
        else if (forgery == "a range moved")
            record.ranges[3].offset += 1;
        else if (forgery == "the markers' bytes")
            record.ranges[1].after[0] = 2;
        else if (forgery == "length after short of the markers")
            record.lengthAfter = 17027;
        else if (forgery == "length after of 1 TiB")
            record.lengthAfter = std::uint64_t{1} << 40;
        else if (forgery == "length before of 0")
            record.lengthBefore = 0;
        bytes = encoded();
    }
    // Written back under the same name, so it still looks like the journal of this very save and
    // is rejected for its content alone.
    WriteFile(journal, bytes);

    RecordingHost host;
    QVERIFY(IsValidSaveFile(Bytes(path()), host));
    QCOMPARE(host.texts(), QStringList());
    QCOMPARE(ReadFile(path()), halfReset);
    QCOMPARE(QFile::exists(journal), stays);
    // Rows whose file stays would otherwise fail in cleanup(), which accepts no leftover journals.
    QFile::remove(journal);
}

// 29 and 31 days lie on either side of the 30-day limit. The last row is past it as well, but its
// content is not a journal, so age alone must not remove it.
void TestSaveFile::unmatchedJournalsExpire_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("daysOld");  // by the journal's own time
    QTest::addColumn<bool>("stays");
    QTest::newRow("another save's, 29 days old") << "another save's" << 29 << true;
    QTest::newRow("another save's, 31 days old") << "another save's" << 31 << false;
    QTest::newRow("not ours, 31 days old") << "not ours" << 31 << true;
}

void TestSaveFile::unmatchedJournalsExpire()
{
    // A journal whose save is not found (on a disk not mounted now, or gone)
    // is kept for 30 days from when it was written, then removed by the next
    // opening of any save; what is not provably ours is never removed.
    QFETCH(QString, content);
    QFETCH(int, daysOld);
    QFETCH(bool, stays);
    WriteFile(path(), MakeSave(2000));
    InterruptReset(path());
    const QString ownJournal = QString::fromStdString(JournalFolder()) + "/" + JournalsLeft().value(0);
    QByteArray bytes = ReadFile(ownJournal);
    QFile::remove(ownJournal);
    JournalRecord record;
    QCOMPARE(DecodeJournal(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size()), record),
             JournalCheck::Whole);
    // The inode and the path hash are both moved by one, so the record fits the save here neither
    // as the same file nor as the same place.
    record.identity.inode += 1;  // another save's
    record.identity.realPathHash += 1;
    if (content == "not ours") {
        bytes = "a note of another program's, under a name like a journal's\n";
    } else {
        const auto encoded = EncodeJournal(record);
        bytes = QByteArray(reinterpret_cast<const char*>(encoded.data()), encoded.size());
    }
    // Builds the name from the record's own identity, as the library does: inode and birth seconds
    // in hex, nanoseconds as nine decimal digits, the path hash as 16 hex digits. A nanosecond
    // value of 42 becomes 000000042.
    const QString journal = QString::fromStdString(JournalFolder())
        + QString("/%1-%2.%3.%4.journal")
              .arg(record.identity.inode, 0, 16)
              .arg(record.identity.birthSeconds, 0, 16)
              .arg(record.identity.birthNanoseconds, 9, 10, QChar('0'))
              .arg(record.identity.realPathHash, 16, 16, QChar('0'));
    WriteFile(journal, bytes);
    const std::time_t written = std::time(nullptr) - std::time_t{daysOld} * 24 * 3600;
    // The first entry is the access time, the second the modification time. They are set after the
    // journal is written, because writing would bring the file's time back to now.
    const timespec times[2] = {{written, 0}, {written, 0}};
    QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(journal).constData(), times, 0), 0);
    const QByteArray halfReset = ReadFile(path());

    RecordingHost host;
    QVERIFY(IsValidSaveFile(Bytes(path()), host));
    QCOMPARE(ReadFile(path()), halfReset);  // never played into this save
    QCOMPARE(QFile::exists(journal), stays);
    QFile::remove(journal);
    WriteFile(path(), MakeSave(2000));
}

void TestSaveFile::firstFormatJournalSettled_data()
{
    // The first journal format kept the ranges' old bytes, not the seed and
    // name a Reset wrote; the markers' values are fixed.
    QTest::addColumn<QString>("state");  // what the save holds beside the journal
    QTest::addColumn<bool>("putBack");
    QTest::addColumn<bool>("journalStays");
    QTest::newRow("markers written, then cut off") << "markers" << true << false;
    QTest::newRow("all written") << "all" << true << false;
    QTest::newRow("nothing written") << "nothing" << false << false;
    QTest::newRow("written since") << "since" << false << false;
    QTest::newRow("torn") << "torn" << false << false;
}

// Builds a journal of the old format byte by byte, since the encoder used elsewhere in these tests
// writes the current one. The save beside it is composed by hand too, so each row fixes exactly
// what the reader finds.
void TestSaveFile::firstFormatJournalSettled()
{
    QFETCH(QString, state);
    QFETCH(bool, putBack);
    QFETCH(bool, journalStays);
    const QByteArray before = MakeSave(2000);
    QByteArray now = before;
    if (state != "nothing") {
        now = before + QByteArray(17028 - before.size(), '\0');
        // 0xAA is neither what a Reset writes into the first marker nor what the journal holds as
        // the old content. Something else must have written the save since, so it is left as it
        // is.
        now.replace(kFirstResetMarker.offset, 16, QByteArray(16, state == "since" ? '\xAA' : '\0'));
        now.replace(kSecondResetMarker.offset, 4, QByteArray("\x01\0\0\0", 4));
        // This save was reset completely, yet it is put back. Without the new seed and name in the
        // journal, a finished Reset cannot be told from one cut off while writing those fields.
        if (state == "all") {
            now.replace(kDungeonSeed.offset, 4, QByteArray("\x07\0\0\0", 4));
            now.replace(kCharacterName.offset, 14, QByteArray("Cy").leftJustified(14, '\0'));
        }
    }
    WriteFile(path(), now);

    // Written as the first version wrote it: "LMRESET" 1, device, inode,
    // the full path's hash and the length, then each range's offset, count
    // and old bytes, and a CRC-32.
    struct stat info {};
    QCOMPARE(stat(QFile::encodeName(path()).constData(), &info), 0);
    QByteArray journal("LMRESET\x01", 8);
    // Appends a number low byte first: 2000 is 0x7D0, so put(2000, 8) adds D0 07 and six zero
    // bytes.
    const auto put = [&](std::uint64_t value, int width) {
        for (int byte = 0; byte < width; ++byte)
            journal.append(char(value >> (8 * byte)));
    };
    put(info.st_dev, 8);
    put(info.st_ino, 8);
    put(HashPath(QFile::encodeName(QFileInfo(path()).canonicalFilePath()).toStdString()), 8);
    put(before.size(), 8);
    for (const ByteRange& range : {kFirstResetMarker, kSecondResetMarker, kDungeonSeed, kCharacterName}) {
        // The number of bytes the range had inside the old save. For 2000 bytes the first marker
        // at 1732 gets its full 16, while the second at 17024 would come out negative and is held
        // at 0, meaning that there was nothing to keep.
        const qsizetype count = qBound(qsizetype(0), before.size() - qsizetype(range.offset), qsizetype(range.width));
        put(range.offset, 8);
        put(std::uint64_t(count), 1);
        journal.append(before.mid(range.offset, count).leftJustified(16, '\0'));
    }
    put(Crc32(reinterpret_cast<const std::uint8_t*>(journal.constData()), journal.size()), 4);
    // The header takes 8 + 4 * 8 = 40 bytes, the four ranges 4 * (8 + 1 + 16) = 100 and the
    // checksum 4, so 144 in all. The check guards the hand-made layout, not the library.
    QCOMPARE(journal.size(), 144);
    if (state == "torn")
        journal.chop(1);
    QVERIFY(QDir().mkpath(QString::fromStdString(JournalFolder())));
    // The name is fixed and not built from this save's device and inode, so the match must come
    // from the content of the journal.
    const QString journalPath = QString::fromStdString(JournalFolder()) + "/803-1c2.journal";
    WriteFile(journalPath, journal);

    RecordingHost host;
    QVERIFY(IsValidSaveFile(Bytes(path()), host));
    QCOMPARE(ReadFile(path()), putBack ? before : now);
    QCOMPARE(host.texts(), putBack ? QStringList{InterruptedText(QFileInfo(path()).absoluteFilePath())} : QStringList());
    QCOMPARE(QFile::exists(journalPath), journalStays);
}

void TestSaveFile::foldersNotOursAreNotTrusted_data()
{
    QTest::addColumn<QString>("folder");  // "state" or "data": where the XDG variable points
    QTest::addColumn<QString>("made");    // what another user, or a careless mode, made of lanternmoss/ there
    QTest::addColumn<QString>("report");  // %1: that folder, or the file
    QTest::newRow("state folder others can write") << "state" << "writable" << "%1 can be written by others.";
    QTest::newRow("state folder of another user") << "state" << "theirs" << "%1 belongs to another user.";
    QTest::newRow("state folder a link of another's") << "state" << "their link" << "%1 belongs to another user.";
    QTest::newRow("a journal of another user") << "state" << "their journal" << "%1 belongs to another user.";
    QTest::newRow("data folder others can write") << "data" << "writable" << "%1 can be written by others.";
    QTest::newRow("data folder of another user") << "data" << "theirs" << "%1 belongs to another user.";
}

void TestSaveFile::foldersNotOursAreNotTrusted()
{
    // In a shared XDG folder, another user may make lanternmoss/ first: a
    // Reset there stops before anything is written, and says why.
    QFETCH(QString, folder);
    QFETCH(QString, made);
    QFETCH(QString, report);
    if (made != "writable" && getuid() != 0)
        QSKIP("needs root to act as another user");
    const QString shared = path("shared-" + folder);
    // Rows for the same variable use the same folder. What an earlier row left, perhaps with a
    // foreign owner, would spoil this one.
    QDir(shared).removeRecursively();
    QVERIFY(QDir().mkpath(shared));
    // Lasts until the end of the function, so the library looks for its folder in the shared one
    // during the test, and cleanup() lists the usual journal folder again.
    const ScopedEnv variable(folder == "state" ? "XDG_STATE_HOME" : "XDG_DATA_HOME", QFile::encodeName(shared));
    const QString ours = shared + "/lanternmoss";
    QString named = ours;
    if (made == "their link") {
        QVERIFY(QDir().mkpath(shared + "/elsewhere"));
        QVERIFY(QFile::link(shared + "/elsewhere", ours));
        // lchown changes the link itself and leaves its target ours. The row therefore fails if
        // the owner is only looked up through the link.
        QCOMPARE(lchown(QFile::encodeName(ours).constData(), 65534, 65534), 0);
    } else {
        QVERIFY(QDir().mkpath(ours));
        // Qt keeps each group of permissions in its own hex digit, so 0x7777 gives read, write and
        // execute to everyone.
        if (made == "writable")
            QVERIFY(QFile::setPermissions(ours, QFileDevice::Permissions(0x7777)));
        if (made == "theirs")
            QCOMPARE(chown(QFile::encodeName(ours).constData(), 65534, 65534), 0);
        if (made == "their journal") {
            named = ours + "/0-0.000000000.journal";
            // The content is no journal at all. The report must still name the owner, which shows
            // that ownership is checked before the content counts.
            WriteFile(named, QByteArray(224, 'x'));
            QCOMPARE(chown(QFile::encodeName(named).constData(), 65534, 65534), 0);
        }
    }
    const QByteArray before = MakeSave(2000);
    WriteFile(path(), before);
    RecordingHost host;
    std::optional<IoFailure> failure;
    bool opened = false;
    try {
        // Opening already plays back journals: a state folder not ours stops it.
        IsValidSaveFile(Bytes(path()), host);
        opened = true;
        ApplyReset(Bytes(path()), host);
    } catch (const IoFailure& caught) {
        failure = caught;
    }
    QVERIFY(failure);
    // Tells the two stops apart. A bad state folder already fails the validity test, as journals
    // are looked for on opening; a bad data folder shows only in the Reset, which puts the backup
    // there.
    QCOMPARE(opened, folder == "data");
    QCOMPARE(QString::fromStdString(FailureReportText(*failure)), report.arg(named).left(127));
    QCOMPARE(ReadFile(path()), before);
    if (folder == "data")  // a copy of the save is nowhere to be listed
        QVERIFY(ListBackups(Bytes(path()), BackupsFolder()).empty());
    QDir(shared).removeRecursively();
}

void TestSaveFile::journalNotWrittenWritesNothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("report");  // %1: the journal's path
    QTest::newRow("state folder is a file") << "file" << "%1 contains an invalid path.";
    QTest::newRow("disk full") << "full" << "Disk full while accessing %1.";
}

void TestSaveFile::journalNotWrittenWritesNothing()
{
    QFETCH(QString, fault);
    QFETCH(QString, report);
    // Shorter than the journal, so that its backup fits under the size limit.
    WriteFile(path(), MakeSave(100));
    WriteFile(path("state"), "a file where the state folder should be");
    // With the variable pointing at an ordinary file, no folder can be made below it, and the
    // journal fails with an invalid path. The other row keeps the current value and relies on the
    // size limit.
    const QByteArray stateHome = fault == "file" ? QFile::encodeName(path("state")) : qgetenv("XDG_STATE_HOME");
    const ScopedEnv state("XDG_STATE_HOME", stateHome);
    const QString journalName = "[0-9a-f]+-[0-9a-f]+\\.[0-9]{9}\\.[0-9a-f]{16}\\.journal";

    RecordingHost host;
    std::optional<IoFailure> failure;
    try {
        // The journal is larger than this and written before the save is
        // touched; the save is not reached.
        std::optional<FileSizeLimit> limit;
        // An optional, because only one row wants the limit, and inside the try block so that it
        // covers the Reset alone. 120 lies between the 100 bytes of the backup and the size of the
        // journal, so the backup succeeds and the journal is the first write to fail.
        if (fault == "full")
            limit.emplace(120);
        ApplyReset(Bytes(path()), host);
    } catch (const IoFailure& caught) {
        failure = caught;
    }
    QVERIFY(failure);
    const QString journal = QString::fromStdString(failure->path());
    // The failure must name the journal and not the save. The folder is escaped because a path may
    // contain characters with a meaning in a pattern.
    QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(QString::fromStdString(JournalFolder())) + "/"
                                + journalName + "$").match(journal).hasMatch(), qPrintable(journal));
    QCOMPARE(QString::fromStdString(FailureReportText(*failure)), report.arg(journal).left(127));
    QCOMPARE(ReadFile(path()), MakeSave(100));
    // A journal cut off by the full disk must be taken away again, or the next opening would find
    // a torn one.
    QVERIFY(!QFile::exists(journal));
}

// Several system errors share one text, so each number gets its own row. The literals keep the
// punctuation of the messages as it is; the two seek rows have no full stop at the end.
void TestSaveFile::failureReport_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    const QString p = "/saves/Game00.sav";
    const auto row = [&](const char* tag, int error, const QString& text) {
        QTest::newRow(tag) << error << p << QString(text).arg(p);
    };
    row("ENOSPC", ENOSPC, "Disk full while accessing %1.");
    row("EDQUOT", EDQUOT, "Disk full while accessing %1.");
    row("EFBIG", EFBIG, "Disk full while accessing %1.");
    row("EACCES", EACCES, "Access to %1 was denied.");
    row("EPERM", EPERM, "Access to %1 was denied.");
    row("EROFS", EROFS, "Access to %1 was denied.");
    row("EIO", EIO, "A hardware I/O error was reported while accessing %1.");
    row("ENOENT", ENOENT, "%1 was not found.");
    row("ENAMETOOLONG", ENAMETOOLONG, "%1 contains an invalid path.");
    row("ENOTDIR", ENOTDIR, "%1 contains an invalid path.");
    row("EMFILE", EMFILE, "%1 could not be opened because there are too many open files.");
    row("ENFILE", ENFILE, "%1 could not be opened because there are too many open files.");
    row("EBADF", EBADF, "An invalid file handle was associated with %1.");
    row("ETXTBSY", ETXTBSY, "A sharing violation occurred while accessing %1.");
    row("EBUSY", EBUSY, "A sharing violation occurred while accessing %1.");
    row("ENOLCK", ENOLCK, "A locking violation occurred while accessing %1.");
    row("EDEADLK", EDEADLK, "A locking violation occurred while accessing %1.");
    row("ESPIPE", ESPIPE, "Seek failed on %1");
    row("EOVERFLOW", EOVERFLOW, "Seek failed on %1");
    row("EINVAL", EINVAL, "An unknown error occurred while accessing %1.");
    row("unknown number", 100000, "An unknown error occurred while accessing %1.");
    QTest::newRow("read: no path") << EIO << "" << "A hardware I/O error was reported while accessing .";
    // Reports are cut at 127 characters. "Disk full while accessing " takes 26 of them, so 101 of
    // the 200 letters remain and the full stop is lost.
    QTest::newRow("long path cut") << ENOSPC << QString(200, 'p')
                                   << ("Disk full while accessing " + QString(200, 'p')).left(127);
}

void TestSaveFile::failureReport()
{
    QFETCH(int, error);
    QFETCH(QString, path);
    QFETCH(QString, text);
    const IoFailure failure(CauseFromErrno(error), path.toStdString());
    QCOMPARE(QString::fromStdString(FailureReportText(failure)), text);
}

// The paths need not exist. Dots and doubled slashes are taken out of the text, and ".." at the
// root stays at the root.
void TestSaveFile::fullPathByTheText_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("full");  // %1: the current folder
    QTest::newRow("absolute") << "/home/p/Game00.sav" << "/home/p/Game00.sav";
    QTest::newRow("dots") << "/home/./p/x/../Game00.sav" << "/home/p/Game00.sav";
    QTest::newRow("above the root") << "/../../Game00.sav" << "/Game00.sav";
    QTest::newRow("doubled slashes") << "//home//p/Game00.sav" << "/home/p/Game00.sav";
    QTest::newRow("relative") << "./../sub/../full.sav" << "%1/full.sav";
    QTest::newRow("plain name") << "Game00.sav" << "%1/Game00.sav";
}

void TestSaveFile::fullPathByTheText()
{
    QFETCH(QString, path);
    QFETCH(QString, full);
    const QString parent = QFileInfo(QDir::currentPath()).absolutePath();
    // The one row starting with "./.." climbs out of the current folder, so its %1 becomes the
    // parent. If the parent is the root, an empty string is used, since "/" would give
    // "//full.sav". The absolute rows have no %1 and come through unchanged.
    const QString expected = path.startsWith("./..") ? full.arg(parent == "/" ? "" : parent) : full.arg(QDir::currentPath());
    QCOMPARE(QString::fromStdString(FullPath(path.toStdString())), expected);
}

void TestSaveFile::reportedPathIsTheOneWritten()
{
    // A failed write names the save by its full path with "." and ".." taken
    // out as the kernel takes them: through a link, ".." is its target's parent.
    QVERIFY(QDir().mkpath(path("saves")) && QDir().mkpath(path("elsewhere/deeper")));
    // saves/sub leads to elsewhere/deeper, so "sub/.." is elsewhere for the kernel. Taken out of
    // the text alone it would be saves, where there is no full.sav.
    QVERIFY(QFile::link(path("elsewhere/deeper"), path("saves/sub")));
    WriteFile(path("elsewhere/full.sav"), MakeSave(2000));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(path("saves")));
    const auto restore = qScopeGuard([&] { QDir::setCurrent(before); });
    RecordingHost host;
    std::optional<IoFailure> failure;
    try {
        const FileSizeLimit limit(17026);
        ApplyReset("sub/../full.sav", host);  // the kernel goes through the link, to elsewhere/full.sav
    } catch (const IoFailure& caught) {
        failure = caught;
    }
    QVERIFY(failure);
    // The expected folder is resolved as well, because the temporary folder may itself be reached
    // through a link.
    QCOMPARE(QString::fromStdString(FailureReportText(*failure)),
             "Disk full while accessing " + QFileInfo(path("elsewhere")).canonicalFilePath() + "/full.sav.");
    QCOMPARE(ReadFile(path("elsewhere/full.sav")), MakeSave(2000));
}

void TestSaveFile::failureReportWithoutErrno()
{
    // Causes that no system error maps onto still have their texts.
    const auto text = [](FailureCause cause) {
        return QString::fromStdString(FailureReportText(IoFailure(cause, "/a")));
    };
    QCOMPARE(text(FailureCause::RemoveCurrentDir), "/a could not be removed because it is the current directory.");
    QCOMPARE(text(FailureCause::DirectoryFull), "/a could not be created because the directory is full.");
    QCOMPARE(text(FailureCause::EndOfFile), "An attempt was made to access /a past its end.");
}

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc output
// has to be included at the end because the class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_GUILESS_MAIN(TestSaveFile)
#include "tst_savefile.moc"

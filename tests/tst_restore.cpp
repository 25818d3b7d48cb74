// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A backup put back over its save, the journal that makes it all or
// nothing, and what the list of backups reads from each copy.

#include "save_fixture.h"

#include "backups/save_backup.h"
#include "fileio/exclusive_file.h"
#include "fileio/file_identity.h"
#include "fileio/io_failure.h"
#include "journal/restore_journal.h"
#include "savefile/save_file.h"
#include "savefile/save_restore.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <span>

#include <sys/stat.h>
#include <unistd.h>

using namespace savefile;

namespace {

// A save unlike MakeSave's at every byte past the signature, with its own
// name and seed.
QByteArray OtherSave(qsizetype length)
{
    // The XOR starts at index 3, so the signature survives and the result still counts as a save.
    // No byte equals itself XOR 0x3C, so a test can tell at any later offset which of the two
    // saves a byte came from.
    QByteArray bytes = MakeSave(length);
    for (qsizetype i = 3; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x3C);
    // Done after the XOR so that the name stays readable. The explicit length of 6 keeps the two
    // zero bytes, which a plain C string would lose, and six bytes replace six, so the length
    // asked for holds. The shortest save asked for here is 1700 bytes, well past this field.
    bytes.replace(1383, 6, QByteArray("Copy\0\0", 6));
    return bytes;
}

// A view that owns nothing: the byte array has to outlive it and stay unmodified while it is in
// use.
std::span<const std::uint8_t> Span(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

std::vector<std::uint8_t> Vector(const QByteArray& bytes)
{
    return {bytes.begin(), bytes.end()};
}

// Hidden files are listed too, so a leftover under a dotted name would also be counted. A folder
// that does not exist gives an empty list, the same as one with no journals.
QStringList JournalsLeft()
{
    return QDir(QString::fromStdString(JournalFolder())).entryList(QDir::Files | QDir::Hidden);
}

// Compared whole with what the host was told, so it has to match the program's message to the
// letter.
QString RestoreInterrupted(const QString& path)
{
    return "The last restore of a backup over " + path
        + " was interrupted. The save has been put back as it was before it.";
}

}  // namespace

// Qt Test runs init and cleanup around each data row, so rows share no save. A slot ending in
// _data fills the table for the slot of the same name without the ending.
class TestRestore : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void restoreMakesTheSaveTheCopy_data();
    void restoreMakesTheSaveTheCopy();
    void restoreStops_data();
    void restoreStops();
    void copyBeingRestoredIsKept();
    void journalWeighedAgainstTheSave_data();
    void journalWeighedAgainstTheSave();
    void journalCheckedBeforeUse_data();
    void journalCheckedBeforeUse();
    void copiesReadAsTheWindowReadsASave_data();
    void copiesReadAsTheWindowReadsASave();
    void copyTimeFromItsName_data();
    void copyTimeFromItsName();

private:
    QString path(const QString& name = QStringLiteral("Game00.sav")) const { return m_dir->filePath(name); }
    std::string fullPath() const { return Bytes(path()); }
    // Makes a backup of `bytes` as the save's newest copy; returns its path.
    QString MakeCopy(const QByteArray& bytes, std::time_t when);
    // Writes a restore journal for the save, as a restore from `before` to
    // `after` would have before it was cut short.
    void JournalRestore(const QByteArray& before, const QByteArray& after);

    // Optional so that init can build a new directory for each row and cleanup can drop it, which
    // deletes the files in it.
    std::optional<QTemporaryDir> m_dir;
};

void TestRestore::init()
{
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
}

void TestRestore::cleanup()
{
    // These two folders do not depend on m_dir, so they outlive it. Left in place, one row's
    // copies and journals would upset the counts that the next row checks.
    QDir(QString::fromStdString(BackupsFolder())).removeRecursively();
    QDir(QString::fromStdString(JournalFolder())).removeRecursively();
    m_dir.reset();
}

QString TestRestore::MakeCopy(const QByteArray& bytes, std::time_t when)
{
    // BackUp copies from an open save, so the wanted bytes stand in for the save for a moment and
    // the old content is written back afterwards. With no save, or an empty one, there is nothing
    // to write back and the file keeps `bytes`, which is why the tests write their own save after
    // calling this.
    const QByteArray saved = QFile::exists(path()) ? ReadFile(path()) : QByteArray();
    WriteFile(path(), bytes);
    auto file = ExclusiveFile::Open(fullPath());
    // The QVERIFY macros leave with a plain return, which a function returning a QString cannot
    // do, so a failure here ends the run.
    if (!file)
        qFatal("cannot open the save");
    const std::string copy = BackUp(*file, BackupsFolder(), when);
    file->Close();
    if (!saved.isEmpty())
        WriteFile(path(), saved);
    return QString::fromStdString(copy);
}

void TestRestore::JournalRestore(const QByteArray& before, const QByteArray& after)
{
    auto file = ExclusiveFile::Open(fullPath());
    QVERIFY(file);
    // The record ties the journal to one file by identity as well as by content, so the save has
    // to exist before this is called.
    RestoreRecord record{IdentityOf(file->descriptor()), Vector(before), Vector(after)};
    WriteRestoreJournal(JournalFolder(), record);
    file->Close();
}

void TestRestore::restoreMakesTheSaveTheCopy_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("copy");
    QTest::newRow("a longer copy") << MakeSave(2000) << OtherSave(20000);
    QTest::newRow("a shorter copy") << MakeSave(20000) << OtherSave(1700);
    QTest::newRow("a copy of the same length") << MakeSave(20000) << OtherSave(20000);
    // Copy and save are the same here, so the backup taken before a restore would add nothing, and
    // one copy is expected in the end instead of two.
    QTest::newRow("the save as it is") << MakeSave(2000) << MakeSave(2000);
}

void TestRestore::restoreMakesTheSaveTheCopy()
{
    // In place: the same file, with its owner, group and mode, holding the
    // copy's bytes and length; the save as it was is a copy of its own.
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, copy);
    // Dated an hour back, so that the backup made by the restore itself is the newer one and comes
    // first in the list.
    const QString copyPath = MakeCopy(copy, std::time(nullptr) - 3600);
    WriteFile(path(), before);
    // A mode that a newly created file would not get under the usual umasks, so a restore that
    // made a new file in place of the old one would show.
    QCOMPARE(chmod(fullPath().c_str(), 0662), 0);
    // Only root may give a file to another owner; for other users the owner and group are still
    // compared, but as they already stand.
    const bool root = geteuid() == 0;
    if (root)
        QCOMPARE(chown(fullPath().c_str(), 65534, 65534), 0);
    struct stat was {};
    QCOMPARE(stat(fullPath().c_str(), &was), 0);

    RecordingHost host;
    QCOMPARE(RestoreBackup(fullPath(), Bytes(copyPath), host), RestoreOutcome::Restored);

    QCOMPARE(host.texts(), QStringList());
    QCOMPARE(ReadFile(path()), copy);
    struct stat now {};
    QCOMPARE(stat(fullPath().c_str(), &now), 0);
    // The same inode means the file was rewritten in place, not replaced by a renamed one.
    QCOMPARE(now.st_ino, was.st_ino);
    QCOMPARE(now.st_mode, was.st_mode);
    QCOMPARE(now.st_uid, was.st_uid);
    QCOMPARE(now.st_gid, was.st_gid);
    QCOMPARE(JournalsLeft(), QStringList());
    QCOMPARE(ReadFile(copyPath), copy);
    const auto copies = ListBackups(fullPath(), BackupsFolder());
    // The list starts with the newest copy, which has to hold the save as it was just before the
    // restore.
    QCOMPARE(ReadFile(QString::fromStdString(copies.front())), before);
    QCOMPARE(copies.size(), before == copy ? 1u : 2u);
}

void TestRestore::restoreStops_data()
{
    // The fault names are matched as text in restoreStops, so a row renamed here has to be renamed
    // there too. An empty `said` means the host is told nothing, and an empty `report` means
    // nothing is thrown.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("said");    // %1: the save's path, %2: the copy's
    QTest::addColumn<QString>("report");  // the failure report, if any
    QTest::newRow("no save") << "no save" << "That file does not exist." << "";
    QTest::newRow("the save held by another process") << "held" << "Couldn't open file!" << "";
    QTest::newRow("a copy that is not a save") << "not a save" << "%2 is not a save. Nothing was restored." << "";
    QTest::newRow("a copy too large to be a save") << "too large" << "%2 is not a save. Nothing was restored." << "";
    QTest::newRow("a copy that is gone") << "copy gone" << "" << "%2 was not found.";
}

void TestRestore::restoreStops()
{
    // Stopped before anything is written: the save is as it was, and no
    // copy of it is made.
    QFETCH(QString, fault);
    QFETCH(QString, said);
    QFETCH(QString, report);
    const QByteArray before = MakeSave(2000);
    // Made before the fault is set up, because MakeCopy itself has to create and open the save.
    QString copyPath = MakeCopy(OtherSave(20000), std::time(nullptr) - 3600);
    WriteFile(path(), before);
    std::unique_ptr<FileHolder> holder;
    // Each branch spoils one thing and leaves the rest fit for a restore, so the stop can be put
    // down to that fault. The oversized copy is a single byte over the limit.
    if (fault == "no save")
        QVERIFY(QFile::remove(path()));
    else if (fault == "held")
        holder = std::make_unique<FileHolder>(path(), FileHolder::Mode::Open);
    else if (fault == "not a save")
        WriteFile(copyPath, "not a save at all");
    else if (fault == "too large")
        QVERIFY(QFile::resize(copyPath, kLargestRestoredSave + 1));
    else if (fault == "copy gone")
        QVERIFY(QFile::remove(copyPath));

    RecordingHost host;
    QString failure;
    // A copy that is gone comes out as an exception, so the outcome is not compared for that row;
    // the report text is checked instead. For the other rows `failure` stays empty, which also
    // shows that nothing was thrown.
    try {
        QCOMPARE(RestoreBackup(fullPath(), Bytes(copyPath), host), RestoreOutcome::Stopped);
    } catch (const IoFailure& thrown) {
        failure = QString::fromStdString(FailureReportText(thrown));
    }
    // Takes the text by value, since replace changes the string it is called on.
    const auto filled = [&](QString text) { return text.replace("%1", path()).replace("%2", copyPath); };
    // The cut comes after the paths are filled in, because it is the finished report that is
    // limited in length.
    QCOMPARE(failure, filled(report).left(127));  // reports are cut at 127 characters
    QCOMPARE(host.texts(), said.isEmpty() ? QStringList() : QStringList{filled(said)});
    // The holder has to last through the restore, and is let go before the save is read back.
    holder.reset();
    if (fault != "no save")
        QCOMPARE(ReadFile(path()), before);
    else
        QVERIFY(!QFile::exists(path()));
    // The one copy is the one MakeCopy made: a second would mean that the save was backed up
    // before the restore was known to be possible.
    QCOMPARE(ListBackups(fullPath(), BackupsFolder()).size(), fault == "copy gone" ? 0u : 1u);
    QCOMPARE(JournalsLeft(), QStringList());
}

void TestRestore::copyBeingRestoredIsKept()
{
    // Backing up the save first must not drop the oldest copy while it is
    // the one being put back: it stays, one over the number kept, until
    // the next copy is made.
    std::vector<QString> copies;
    // Each copy is a second later and a byte longer than the last, so their order is certain and
    // no two are alike. The oldest is copies.front(), while ListBackups puts the newest first.
    for (int n = 0; n < int(kBackupsKept); ++n)
        copies.push_back(MakeCopy(OtherSave(2000 + n), std::time(nullptr) - 3600 + n));
    QCOMPARE(ListBackups(fullPath(), BackupsFolder()).size(), kBackupsKept);
    WriteFile(path(), MakeSave(2000));

    RecordingHost host;
    QCOMPARE(RestoreBackup(fullPath(), Bytes(copies.front()), host), RestoreOutcome::Restored);
    // Length 2000 belongs to n = 0, so this is the oldest copy's content and not a neighbour's.
    QCOMPARE(ReadFile(path()), OtherSave(2000));
    QVERIFY(QFile::exists(copies.front()));
    QCOMPARE(ListBackups(fullPath(), BackupsFolder()).size(), kBackupsKept + 1);
    QCOMPARE(ReadFile(QString::fromStdString(ListBackups(fullPath(), BackupsFolder()).front())), MakeSave(2000));
}

void TestRestore::journalWeighedAgainstTheSave_data()
{
    // The save as a restore from `before` to `after` may have left it, or
    // as someone else wrote it since.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QByteArray>("now");
    QTest::addColumn<bool>("putBack");
    const QByteArray shortSave = MakeSave(2000);
    const QByteArray longCopy = OtherSave(20000);
    const QByteArray longSave = MakeSave(20000);
    const QByteArray shortCopy = OtherSave(1700);
    // In this row and the next the save is wholly one side or the other, so there is nothing to
    // undo and only the journal goes.
    QTest::newRow("nothing written") << shortSave << longCopy << shortSave << false;
    QTest::newRow("all written") << shortSave << longCopy << longCopy << false;
    // 9000 bytes lies between the old 2000 and the copy's 20000, and all of them are the copy's.
    QTest::newRow("grown part way") << shortSave << longCopy << longCopy.left(9000) << true;
    // The first 1000 bytes are the copy's and the other 19000 the old save's, at the old length.
    QTest::newRow("written part way") << longSave << shortCopy << shortCopy.left(1000) + longSave.mid(1000) << true;
    // All 1700 bytes of the copy are in, but the length is still 20000: still a mixture, so it is
    // put back.
    QTest::newRow("written, not yet shrunk") << longSave << shortCopy << shortCopy + longSave.mid(1700) << true;
    // Bytes 4096 to 8191 are zeros, which need not match the copy: they lie past the old end at
    // 2000, where a file that was grown can read as zeros if its data was lost.
    QTest::newRow("grown, the new end never reached the disk")
        << shortSave << longCopy << longCopy.left(4096) + QByteArray(8192 - 4096, '\0') << true;
    // One byte that is neither the old save's nor the copy's is enough to show another writer,
    // whose work must not be overwritten.
    QTest::newRow("written part way, then one byte changed")
        << longSave << shortCopy << QByteArray(shortCopy.left(1000) + longSave.mid(1000)).replace(1500, 1, "!")
        << false;
    // 20004 bytes is more than either side has, a length that no step of the restore passes
    // through.
    QTest::newRow("longer than either") << shortSave << longCopy << longCopy + "more" << false;
    // 1600 bytes is under the shorter side's 1700, so although every byte matches the copy, the
    // restore cannot have left it.
    QTest::newRow("shorter than either") << longSave << shortCopy << shortCopy.left(1600) << false;
}

void TestRestore::journalWeighedAgainstTheSave()
{
    // Only a save that is, byte by byte, partly the old one and partly the
    // copy is one our restore left: that alone is put back.
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QByteArray, now);
    QFETCH(bool, putBack);
    // The old save is written first so that the journal can take the file's identity, and only
    // then is the state under test put in.
    WriteFile(path(), before);
    JournalRestore(before, after);
    WriteFile(path(), now);

    RecordingHost host;
    // Checking the save is what sets off the weighing of the journal. The save has to pass in
    // every row, whether or not it was put back.
    QVERIFY(IsValidSaveFile(fullPath(), host));
    QCOMPARE(host.texts(), putBack ? QStringList{RestoreInterrupted(path())} : QStringList());
    QCOMPARE(ReadFile(path()), putBack ? before : now);
    // The journal goes whatever the verdict, so it cannot be applied to a later save.
    QCOMPARE(JournalsLeft(), QStringList());
}

void TestRestore::journalCheckedBeforeUse_data()
{
    QTest::addColumn<QString>("forgery");
    QTest::addColumn<bool>("stays");  // what is not provably a journal of ours is not ours to remove
    for (const char* forgery : {"cut short", "one byte too long", "checksum wrong", "lengths past the end",
                                "the same bytes twice", "no inode"})
        QTest::newRow(forgery) << QString(forgery) << false;
    QTest::newRow("another version") << "another version" << true;
    QTest::newRow("empty") << "empty" << true;
    QTest::newRow("another program's file") << "another program's file" << true;
}

void TestRestore::journalCheckedBeforeUse()
{
    // Taken only as this program writes it: torn or forged, it is removed
    // and the save is not touched; a file that does not start as our
    // journals do is left where it is.
    QFETCH(QString, forgery);
    const QByteArray before = MakeSave(20000);
    const QByteArray after = OtherSave(1700);
    WriteFile(path(), before);
    JournalRestore(before, after);
    // 1700 bytes of the copy and then 18300 of the old save: a state that a sound journal would
    // have put back. If it is unchanged at the end, the journal was refused.
    const QByteArray cutShort = after + before.mid(1700);
    WriteFile(path(), cutShort);
    QCOMPARE(JournalsLeft().size(), 1);
    // The altered bytes go back under the journal's own name, so what is tested is the content and
    // not whether the file is found.
    const QString journal = QString::fromStdString(JournalFolder()) + "/" + JournalsLeft().constFirst();
    QByteArray bytes = ReadFile(journal);

    RestoreRecord record;
    // Shows that the journal is sound before it is altered, and fills the record that the last two
    // cases change and encode again.
    QCOMPARE(DecodeRestoreJournal(Span(bytes), record), JournalCheck::Whole);
    // Captures the record by reference, so it encodes the record as changed by the time of the
    // call.
    const auto encoded = [&] {
        const auto forged = EncodeRestoreJournal(record);
        return QByteArray(reinterpret_cast<const char*>(forged.data()), qsizetype(forged.size()));
    };
    if (forgery == "empty")
        bytes.clear();
    else if (forgery == "another program's file")
        bytes = "a note of another program's, under a name like a journal's\n";
    else if (forgery == "cut short")
        bytes.chop(1);
    else if (forgery == "one byte too long")
        bytes.append('\0');
    else if (forgery == "checksum wrong")
        bytes[100] = char(bytes[100] ^ 0x01);
    else if (forgery == "lengths past the end")
        bytes[44] = char(bytes[44] + 1);  // the old length's low byte
    else if (forgery == "another version")
        bytes[7] = 2;
    else {
        // These two are encoded afresh instead of having bytes altered, so the journal is well
        // formed and has to be refused for what it says.
        if (forgery == "the same bytes twice")
            record.after = record.before;
        else if (forgery == "no inode")
            record.identity.inode = 0;
        bytes = encoded();
    }
    WriteFile(journal, bytes);
    QFETCH(bool, stays);

    RecordingHost host;
    QVERIFY(IsValidSaveFile(fullPath(), host));
    QCOMPARE(host.texts(), QStringList());
    QCOMPARE(ReadFile(path()), cutShort);
    QCOMPARE(QFile::exists(journal), stays);
}

void TestRestore::copiesReadAsTheWindowReadsASave_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<quint32>("seed");
    // Kinds are carried as int, so the enum needs no registration with Qt to be a table column.
    const int save = int(CopySummary::Kind::Save);
    const int notASave = int(CopySummary::Kind::NotASave);
    QTest::newRow("a save") << MakeSave() << save << QByteArray("Bob") << 0x01020304u;
    // The XOR reaches the seed's four bytes as well, giving 0x3D3E3F38.
    QTest::newRow("another save") << OtherSave(2000) << save << QByteArray("Copy") << (0x01020304u ^ 0x3C3C3C3Cu);
    // All 14 bytes are letters, with no zero among them, and the whole name is expected back.
    QTest::newRow("a name of 14 bytes") << QByteArray(MakeSave()).replace(1383, 14, "Abcdefghijklmn") << save
                                        << QByteArray("Abcdefghijklmn") << 0x01020304u;
    QTest::newRow("blanks for a signature") << QByteArray(MakeSave()).replace(0, 3, "   ") << save << QByteArray("Bob")
                                            << 0x01020304u;
    // The seed starts at 1600 with its low byte first, so a length of 1602 leaves the bytes 04 and
    // 03; the missing upper ones count as zero.
    QTest::newRow("cut off inside the seed") << MakeSave(1602) << save << QByteArray("Bob") << 0x0304u;
    // The name starts at 1383, so two of its letters are left, and the seed, wholly past the end,
    // reads as zero.
    QTest::newRow("cut off inside the name") << MakeSave(1385) << save << QByteArray("Bo") << 0u;
    QTest::newRow("a wrong signature") << QByteArray(MakeSave()).replace(1, 1, "X") << notASave << QByteArray() << 0u;
    QTest::newRow("text") << QByteArray("not a save") << notASave << QByteArray() << 0u;
    QTest::newRow("empty") << QByteArray() << notASave << QByteArray() << 0u;
}

void TestRestore::copiesReadAsTheWindowReadsASave()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    QFETCH(QByteArray, name);
    QFETCH(quint32, seed);
    WriteFile(path("copy.sav"), bytes);
    const CopySummary summary = SummarizeCopy(Bytes(path("copy.sav")));
    QCOMPARE(int(summary.kind), kind);
    QCOMPARE(QByteArray::fromStdString(summary.name), name);
    QCOMPARE(summary.seed, seed);
    // This file is not written in any row. A copy that cannot be read has a kind of its own, apart
    // from one that was read and is not a save.
    QCOMPARE(int(SummarizeCopy(Bytes(path("gone.sav"))).kind), int(CopySummary::Kind::Unreadable));
}

void TestRestore::copyTimeFromItsName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("made");  // empty: not a copy of this save
    QTest::newRow("numbered") << "Game00-0003-20261217-081530.sav" << "2026-12-17 08:15:30";
    // The older form has no number before the date and may have one after the time, which must not
    // be taken as part of the time.
    QTest::newRow("from before copies had numbers") << "Game00-20261216-235959-2.sav" << "2026-12-16 23:59:59";
    QTest::newRow("another save's") << "Game01-0003-20261217-081530.sav" << "";
    QTest::newRow("not a copy") << "notes.txt" << "";
}

void TestRestore::copyTimeFromItsName()
{
    // Neither the save nor the copy is created here, so the answer has to come from the two paths
    // alone.
    QFETCH(QString, name);
    QFETCH(QString, made);
    const auto time = BackupMadeAt(fullPath(), "/backups/folder/" + name.toStdString());
    QString text;
    // No time leaves the text empty, which is what the table holds for a name that is not one of
    // this save's copies.
    if (time) {
        text = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", time->year, time->month, time->day, time->hour,
                                 time->minute, time->second);
    }
    QCOMPARE(text, made);
}

// Runs without a display. The moc include below is needed because the Q_OBJECT class is declared
// in a source file and not in a header.
QTEST_GUILESS_MAIN(TestRestore)
#include "tst_restore.moc"

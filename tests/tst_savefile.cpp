#include "save_fixture.h"

#include "savefile/exclusive_file.h"
#include "savefile/io_failure.h"
#include "savefile/layout.h"
#include "savefile/save_file.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>


#include <unistd.h>

using namespace savefile;

namespace {

// Bytes a reset may change: the name, the seed and the two markers.
bool InResetRange(qsizetype offset)
{
    for (const ByteRange& range : {kCharacterName, kDungeonSeed, kFirstResetMarker, kSecondResetMarker}) {
        if (offset >= qsizetype(range.offset) && offset < qsizetype(range.offset + range.width))
            return true;
    }
    return false;
}

}  // namespace

class TestSaveFile : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_dir.isValid()); }

    void signature_data();
    void signature();
    void readsNameAndSeed();
    void nameBytesRoundTrip();
    void readsShortFile();
    void resetWritesEncodedValues_data();
    void resetWritesEncodedValues();
    void resetTouchesOnlyItsRanges();
    void resetGrowsShortFile();
    void unusableFiles_data();
    void unusableFiles();
    void readOnlyFileDoesNotOpen();
    void openElsewhereSeenWithoutLease();
    void refusedValuesWriteNothing();
    void failedResetLeavesSaveUnchanged();
    void failureReport_data();
    void failureReport();

private:
    QString path(const QString& name = QStringLiteral("Game00.sav")) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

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
    QCOMPARE(seed, 0x01020304u);
    QVERIFY(host.messages.empty());
}

void TestSaveFile::nameBytesRoundTrip()
{
    // 14 bytes fill the field without a terminator; high bytes are kept as they are.
    const std::string name = "\xC4\xE9\xFF\x80" "Zz-Name_12";
    QCOMPARE(name.size(), size_t(14));
    QByteArray save = MakeSave();
    const char after = save[1397];
    WriteFile(path(), save);
    RecordingHost host;
    host.values = ResetValues{1, name};
    QCOMPARE(ApplyReset(Bytes(path()), host), ResetOutcome::Written);
    QCOMPARE(ReadCharacterName(Bytes(path()), host).name, name);
    QCOMPARE(ReadFile(path())[1397], after);
}

void TestSaveFile::readsShortFile()
{
    // The file ends seven bytes into the name field.
    WriteFile(path(), MakeSave(1383 + 7));
    RecordingHost host;
    const NameRead name = ReadCharacterName(Bytes(path()), host);
    QCOMPARE(name.outcome, ReadOutcome::Read);
    QCOMPARE(name.name, std::string("Bob"));
    std::uint32_t seed = 4242;
    QCOMPARE(ReadDungeonSeed(Bytes(path()), seed, host), ReadOutcome::Read);
    QCOMPARE(seed, 4242u);
    QCOMPARE(host.texts(), QStringList({"Couldn't read name!", "Couldn't read seed!"}));
    QVERIFY(!host.messages[0].caption && !host.messages[1].caption);

    // Two of the seed's four bytes: they replace the low bytes only.
    WriteFile(path(), MakeSave(1602));
    seed = 0xAABBCCDD;
    QCOMPARE(ReadDungeonSeed(Bytes(path()), seed, host), ReadOutcome::Read);
    QCOMPARE(seed, 0xAABB0304u);
}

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
    QCOMPARE(after.mid(1732, 16), QByteArray(16, '\0'));
    QCOMPARE(after.mid(17024, 4), QByteArray("\x01\0\0\0", 4));
    QCOMPARE(host.valuesTaken, 1);
    QVERIFY(host.messages.empty());
}

void TestSaveFile::resetTouchesOnlyItsRanges()
{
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

void TestSaveFile::resetGrowsShortFile()
{
    const QByteArray before = MakeSave(2000);
    WriteFile(path(), before);
    RecordingHost host;
    QCOMPARE(ApplyReset(Bytes(path()), host), ResetOutcome::Written);
    const QByteArray after = ReadFile(path());
    QCOMPARE(after.size(), 17028);
    QCOMPARE(after.left(1383), before.left(1383));
    QCOMPARE(after.mid(1748, 2000 - 1748), before.mid(1748));
    QCOMPARE(after.mid(2000, 17024 - 2000), QByteArray(17024 - 2000, '\0'));
    QCOMPARE(after.right(4), QByteArray("\x01\0\0\0", 4));
}

void TestSaveFile::unusableFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("exists");  // false: silent, and Reset says the file does not exist
    QTest::newRow("empty path") << "missing" << false;
    QTest::newRow("missing file") << "missing" << false;
    QTest::newRow("dangling symlink") << "dangling" << false;
    QTest::newRow("folder") << "folder" << true;
    QTest::newRow("fifo") << "fifo" << true;
    QTest::newRow("socket") << "socket" << true;
    QTest::newRow("device") << "device" << true;
    QTest::newRow("locked by another process") << "locked" << true;
    QTest::newRow("open in another process") << "held" << true;
}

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
    if (kind == "locked" || kind == "held")
        QCOMPARE(ReadFile(target), MakeSave());
}

void TestSaveFile::readOnlyFileDoesNotOpen()
{
    QVERIFY(QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ExeOwner | QFileDevice::ExeOther));
    WriteFile(path(), MakeSave());
    QVERIFY(QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::ReadOther));
    const std::string name = Bytes(path());
    const int code = RunAsNobody([&] {
        RecordingHost host;
        std::uint32_t seed = 0;
        const bool rejected = !IsValidSaveFile(name, host)
            && ReadCharacterName(name, host).outcome == ReadOutcome::Unopened
            && ReadDungeonSeed(name, seed, host) == ReadOutcome::Unopened
            && ApplyReset(name, host) == ResetOutcome::Stopped;
        return rejected && host.texts() == QStringList(4, "Couldn't open file!") ? 0 : 1;
    });
    QCOMPARE(code, 0);
    QCOMPARE(ReadFile(path()), MakeSave());
}

void TestSaveFile::openElsewhereSeenWithoutLease()
{
    // Only a file's owner may take a lease; anybody else must look through
    // the other processes' open files instead.
    QVERIFY(QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ExeOwner | QFileDevice::ExeOther));
    WriteFile(path(), MakeSave());
    QVERIFY(QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ReadOther | QFileDevice::WriteOther));
    if (getuid() != 0)
        QSKIP("needs root to act as another user");
    const std::string name = Bytes(path());
    const int code = RunAsNobody([&] {
        RecordingHost host;
        const bool aloneValid = IsValidSaveFile(name, host);
        FileHolder holder(path(), FileHolder::Mode::Open);
        const bool heldValid = IsValidSaveFile(name, host);
        return aloneValid && !heldValid && host.texts() == QStringList{"Couldn't open file!"} ? 0 : 1;
    });
    QCOMPARE(code, 0);
}

void TestSaveFile::refusedValuesWriteNothing()
{
    WriteFile(path(), MakeSave());
    RecordingHost host;
    host.values.reset();
    QCOMPARE(ApplyReset(Bytes(path()), host), ResetOutcome::Stopped);
    QCOMPARE(host.valuesTaken, 1);
    QCOMPARE(ReadFile(path()), MakeSave());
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
        const FileSizeLimit limit(17026);
        ApplyReset(Bytes(path()), host);
    } catch (const IoFailure& caught) {
        failure = caught;
    }

    QVERIFY(failure);
    QCOMPARE(failure->cause(), FailureCause::DiskFull);
    QCOMPARE(QString::fromStdString(FailureReportText(*failure)),
             "Disk full while accessing " + path() + ".");
    QCOMPARE(ReadFile(path()), before);
}

void TestSaveFile::failureReport_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    QTest::newRow("full disk") << ENOSPC << "/saves/Game00.sav" << "Disk full while accessing /saves/Game00.sav.";
    QTest::newRow("size limit") << EFBIG << "/a" << "Disk full while accessing /a.";
    QTest::newRow("read-only medium") << EROFS << "/a" << "Access to /a was denied.";
    QTest::newRow("hardware") << EIO << "" << "A hardware I/O error was reported while accessing .";
    QTest::newRow("unknown error") << EINVAL + 1000 << "" << "An unknown error occurred while accessing .";
    QTest::newRow("overflow") << EOVERFLOW << "" << "Seek failed on ";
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

QTEST_GUILESS_MAIN(TestSaveFile)
#include "tst_savefile.moc"

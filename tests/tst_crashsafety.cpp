// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A Reset, or a backup put back over the save, killed or failed with an I/O
// error at every system call of one kind in turn, under strace. Whatever
// happens, once the save is opened again it is byte for byte either the save
// before or the save after, and a write that failed is never reported as
// done.

#include "save_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QScopeGuard>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

struct Run {
    int exitCode = -1;
    QString output;
};

class TestCrashSafety : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void killedAnywhere_data();
    void killedAnywhere();
    void failingCallsFromTheNthOn_data();
    void failingCallsFromTheNthOn();
    void durableInOrder_data();
    void durableInOrder();
    void newFoldersDurable_data();
    void newFoldersDurable();
    void othersJournalsNotRead();
    void unreadableJournalStops_data();
    void unreadableJournalStops();
    void failedPlayBackKeepsJournal_data();
    void failedPlayBackKeepsJournal();
    void copyByHandKeepsEveryByte();
    void killedCopyOnFuseLeavesNothing();

private:
    // `command` is "reset", "open", or one of the restores below.
    Run Tool(const QString& command, const QStringList& strace = {}, const QString& dataHome = {});
    // The save as the command leaves it when it runs to its end.
    QByteArray After(const QString& command) const { return command == "reset" ? m_after : m_copies[command]; }
    QString CopyPath(const QString& command) const { return m_dir.filePath(command + ".sav"); }
    // Leaves the save as a Reset killed after its second write does.
    QString HalfReset();
    QString save() const { return m_dir.filePath("Game00.sav"); }
    QStringList journals() const { return QDir(m_dir.filePath("state/lanternmoss")).entryList(QDir::Files); }
    // Every file in the backup folders: whole copies of the save before the Reset only.
    QString BackupFault() const;

    QTemporaryDir m_dir;
    QByteArray m_before;
    QByteArray m_after;
    // The backups the restores put back: a longer save and a shorter one,
    // unlike the save before at every byte past the signature.
    QHash<QString, QByteArray> m_copies;
};

// Adds a row per command for each call.
void AddRows(const QStringList& commands, const QStringList& calls)
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("call");
    for (const QString& command : commands) {
        for (const QString& call : calls)
            QTest::addRow("%s %s", qPrintable(command), qPrintable(call)) << command << call;
    }
}

void TestCrashSafety::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(!QStandardPaths::findExecutable("strace").isEmpty(), "strace is missing (scripts/install-deps)");
    // A short save, so that a Reset grows it and a rollback must shrink it.
    m_before = MakeSave(2000);
    WriteFile(save(), m_before);
    QCOMPARE(Tool("reset").exitCode, 0);
    m_after = ReadFile(save());
    QCOMPARE(m_after.size(), 17028);
    QVERIFY(journals().isEmpty());
    for (const auto& [command, length] : {std::pair{"restore", 20000}, std::pair{"restore to shorter", 1700}}) {
        QByteArray copy = MakeSave(length);
        for (qsizetype i = 3; i < copy.size(); ++i)
            copy[i] = static_cast<char>(copy[i] ^ 0x3C);
        m_copies[command] = copy;
        WriteFile(CopyPath(command), copy);
    }
}

QString TestCrashSafety::BackupFault() const
{
    QDir backups(m_dir.filePath("data/lanternmoss/backups"));
    for (const QString& folder : backups.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QDir saveFolder(backups.filePath(folder));
        for (const QString& name : saveFolder.entryList(QDir::Files | QDir::Hidden)) {
            if (name == "save-path.txt") {
                if (ReadFile(saveFolder.filePath(name)) != QFile::encodeName(save()) + "\n")
                    return "the folder's record names another save";
                continue;
            }
            if (!name.startsWith("Game00-") || !name.endsWith(".sav"))
                return "a stray file is left among the backups: " + name;
            if (ReadFile(saveFolder.filePath(name)) != m_before)
                return "a backup is not the save as it was: " + name;
        }
    }
    for (auto copy = m_copies.cbegin(); copy != m_copies.cend(); ++copy) {
        if (ReadFile(CopyPath(copy.key())) != copy.value())
            return "the copy put back was changed: " + copy.key();
    }
    return {};
}

Run TestCrashSafety::Tool(const QString& command, const QStringList& strace, const QString& dataHome)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_STATE_HOME", m_dir.filePath("state"));
    env.insert("XDG_DATA_HOME", dataHome.isEmpty() ? m_dir.filePath("data") : dataHome);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList toolArgs{command, save()};
    if (m_copies.contains(command))
        toolArgs = QStringList{"restore", save(), CopyPath(command)};
    if (strace.isEmpty())
        process.start(RESET_TOOL, toolArgs);
    else
        process.start("strace", QStringList{"-f", "-qq", "-o", "/dev/null"} + strace + QStringList{RESET_TOOL} + toolArgs);
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput())};
}

void TestCrashSafety::killedAnywhere_data()
{
    // The backup's copy and naming, the save's writes and sync, the
    // journal's writes, syncs and removal, and every open and close on the way.
    AddRows({"reset"}, {"copy_file_range", "linkat", "pwrite64", "fdatasync", "write", "fsync", "unlink", "openat",
                        "close", "mkdir"});
    // A restore writes the save whole, then shrinks it where the copy is shorter.
    AddRows({"restore", "restore to shorter"}, {"copy_file_range", "linkat", "pwrite64", "fdatasync", "write", "fsync",
                                                "unlink"});
    AddRows({"restore to shorter"}, {"ftruncate"});
}

void TestCrashSafety::killedAnywhere()
{
    QFETCH(QString, command);
    QFETCH(QString, call);
    const QByteArray after = After(command);
    for (int n = 1;; ++n) {
        QVERIFY2(n < 200, "the write never ran to its end");
        WriteFile(save(), m_before);
        const Run killed = Tool(command, {"-e", "trace=" + call, "-e", QString("inject=%1:signal=SIGKILL:when=%2").arg(call).arg(n)});
        const Run reopened = Tool("open");
        const QByteArray now = ReadFile(save());
        const QString where = QString("killed at %1 #%2").arg(call).arg(n);
        QVERIFY2(now == m_before || now == after, qPrintable(where + ": the save is half written"));
        QVERIFY2(reopened.exitCode == 0, qPrintable(where + ": " + reopened.output));
        QVERIFY2(journals().isEmpty(), qPrintable(where + ": a journal is left"));
        QVERIFY2(BackupFault().isEmpty(), qPrintable(where + ": " + BackupFault()));
        if (killed.exitCode == 0) {
            // The strace run got past its last such call: the write is done.
            QVERIFY2(n > 1, "the write makes no such call");
            QCOMPARE(now, after);
            break;
        }
    }
}

void TestCrashSafety::failingCallsFromTheNthOn_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("once");  // fail only the Nth call, not every one from it on
    QTest::addColumn<QString>("always");  // a call that fails every time besides
    QTest::newRow("reset copy_file_range EIO") << "reset" << "copy_file_range" << "EIO" << "" << "";
    QTest::newRow("reset copy_file_range ENOSPC") << "reset" << "copy_file_range" << "ENOSPC" << "" << "";
    QTest::newRow("reset linkat ENOSPC") << "reset" << "linkat" << "ENOSPC" << "" << "";
    QTest::newRow("reset pwrite64 EIO") << "reset" << "pwrite64" << "EIO" << "" << "";
    QTest::newRow("reset pwrite64 ENOSPC") << "reset" << "pwrite64" << "ENOSPC" << "" << "";
    QTest::newRow("reset fdatasync EIO") << "reset" << "fdatasync" << "EIO" << "" << "";
    QTest::newRow("reset write EIO") << "reset" << "write" << "EIO" << "" << "";
    QTest::newRow("reset write ENOSPC") << "reset" << "write" << "ENOSPC" << "" << "";
    QTest::newRow("reset fsync EIO") << "reset" << "fsync" << "EIO" << "" << "";
    QTest::newRow("reset unlink EIO") << "reset" << "unlink" << "EIO" << "" << "";
    QTest::newRow("reset mkdir EACCES") << "reset" << "mkdir" << "EACCES" << "" << "";
    // The journal's removal fails after its unlink, and the rollback cannot
    // shrink the save: the journal must be written again for the next opening.
    QTest::newRow("reset one fsync EIO, every ftruncate EIO") << "reset" << "fsync" << "EIO" << "once" << "ftruncate";
    for (const char* command : {"restore", "restore to shorter"}) {
        QTest::addRow("%s pwrite64 EIO", command) << command << "pwrite64" << "EIO" << "" << "";
        QTest::addRow("%s pwrite64 ENOSPC", command) << command << "pwrite64" << "ENOSPC" << "" << "";
        QTest::addRow("%s fdatasync EIO", command) << command << "fdatasync" << "EIO" << "" << "";
        QTest::addRow("%s write ENOSPC", command) << command << "write" << "ENOSPC" << "" << "";
        QTest::addRow("%s copy_file_range ENOSPC", command) << command << "copy_file_range" << "ENOSPC" << "" << "";
        QTest::addRow("%s unlink EIO", command) << command << "unlink" << "EIO" << "" << "";
    }
    QTest::newRow("restore to shorter ftruncate EIO") << "restore to shorter" << "ftruncate" << "EIO" << "" << "";
    // As for a Reset: the restore that grew the save cannot be undone now.
    QTest::newRow("restore one fsync EIO, every ftruncate EIO") << "restore" << "fsync" << "EIO" << "once" << "ftruncate";
}

void TestCrashSafety::failingCallsFromTheNthOn()
{
    // Every call of the kind fails from the Nth on, the rollback's own too.
    QFETCH(QString, command);
    QFETCH(QString, call);
    QFETCH(QString, error);
    QFETCH(QString, once);
    QFETCH(QString, always);
    const QByteArray after = After(command);
    for (int n = 1;; ++n) {
        QVERIFY2(n < 200, "the write never ran to its end");
        WriteFile(save(), m_before);
        QStringList strace{"-e", "trace=" + call + (always.isEmpty() ? "" : "," + always), "-e",
                           QString("inject=%1:error=%2:when=%3%4").arg(call, error).arg(n).arg(once.isEmpty() ? "+" : "")};
        if (!always.isEmpty())
            strace << "-e" << QString("inject=%1:error=EIO").arg(always);
        const Run failed = Tool(command, strace);
        const QString where = QString("%1 failing from #%2").arg(call).arg(n);
        if (failed.exitCode == 0) {
            // No such call failed: the write reported done, and it is.
            QVERIFY2(n > 1, "the write makes no such call");
            QCOMPARE(ReadFile(save()), after);
            QVERIFY(journals().isEmpty());
            break;
        }
        // Reported as failed (its text may be lost when writes to standard output fail too).
        QVERIFY2(failed.exitCode == 3, qPrintable(where + ": " + failed.output));
        if (call == "pwrite64" && always.isEmpty()) {
            // The rollback carries on past its own failed writes: the length
            // is back at once, the rest when the save is next opened.
            QVERIFY2(ReadFile(save()).size() == m_before.size(), qPrintable(where + ": the save stayed grown"));
        }
        const Run reopened = Tool("open");
        QVERIFY2(reopened.exitCode == 0, qPrintable(where + ": " + reopened.output));
        QVERIFY2(ReadFile(save()) == m_before, qPrintable(where + ": the failed write changed the save"));
        QVERIFY2(journals().isEmpty(), qPrintable(where + ": a journal is left"));
        QVERIFY2(BackupFault().isEmpty(), qPrintable(where + ": " + BackupFault()));
    }
}


QString TestCrashSafety::HalfReset()
{
    WriteFile(save(), m_before);
    const Run killed = Tool("reset", {"-e", "trace=pwrite64", "-e", "inject=pwrite64:signal=SIGKILL:when=3"});
    if (killed.exitCode != -1 || journals().size() != 1)
        return {};
    return m_dir.filePath("state/lanternmoss/" + journals().first());
}

void TestCrashSafety::durableInOrder_data()
{
    // Each row: every A comes before the first B; or, for "between", an A
    // comes after the last B and before the first C.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("c");
    const QList<QStringList> rows{
        {"the copy is synced before it is named", "copy sync", "copy named", ""},
        {"the copy is named before the save is written", "copy named", "save written", ""},
        {"the copy's folder is synced after it is named", "backup folder synced", "copy named", "save written"},
        {"the journal is synced before it is named", "journal sync", "journal named", ""},
        {"the journal is named before the save is written", "journal named", "save written", ""},
        {"the state folder is synced after the journal is named", "state folder synced", "journal named", "save written"},
        {"the save is written before it is synced", "save written", "save sync", ""},
        {"the save is synced before the journal is removed", "save sync", "journal removed", ""},
        {"the state folder is synced after the journal is removed", "state folder synced", "journal removed", "end"},
    };
    for (const char* command : {"reset", "restore"}) {
        for (const QStringList& row : rows)
            QTest::addRow("%s: %s", command, qPrintable(row[0])) << command << row[1] << row[2] << row[3];
    }
}

void TestCrashSafety::durableInOrder()
{
    QFETCH(QString, command);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, c);
    WriteFile(save(), m_before);
    QDir(m_dir.filePath("data")).removeRecursively();  // so that a copy is made
    const QString trace = m_dir.filePath("trace.txt");
    QFile::remove(trace);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_STATE_HOME", m_dir.filePath("state"));
    env.insert("XDG_DATA_HOME", m_dir.filePath("data"));
    process.setProcessEnvironment(env);
    QStringList toolArgs{"reset", save()};
    if (command == "restore")
        toolArgs = QStringList{"restore", save(), CopyPath(command)};
    process.start("strace", QStringList{"-f", "-qq", "-y", "-s", "4096", "-o", trace, "-e",
                                        "trace=fsync,fdatasync,linkat,link,unlink,pwrite64", RESET_TOOL}
                                + toolArgs);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);

    // The events, named by what they do to which file.
    const QString backups = m_dir.filePath("data/lanternmoss/backups/");
    const QString state = m_dir.filePath("state/lanternmoss");
    QStringList events;
    QHash<QString, qsizetype> unnamedSyncs;  // descriptor of an unnamed file: its last sync among the events
    for (const QString& line : QString::fromUtf8(ReadFile(trace)).split('\n')) {
        // strace pads the process number to five digits: "812   fsync(".
        const QString call = line.section(' ', 1, -1, QString::SectionSkipEmpty).section('(', 0, 0);
        const QString fd = line.section('(', 1).section('<', 0, 0);
        const QString target = line.section('<', 1).section('>', 0, 0);
        const bool journal = line.contains(".journal\"") || line.contains(".restore\"");
        const bool named = line.contains(".sav\"") || journal;
        if (call == "fsync" && target.contains("/#")) {
            unnamedSyncs[fd] = events.size();
            events << "unnamed sync";
        } else if (call == "fsync" && target.startsWith(backups) && !target.section('/', -1).contains('.')) {
            events << "backup folder synced";
        } else if (call == "fsync" && target == state) {
            events << "state folder synced";
        } else if (call == "linkat" || call == "link") {
            // The sync of the unnamed file now named is the copy's, the
            // journal's, or the backup folder's record's.
            const bool copy = line.contains(backups) && line.contains(".sav\"");
            const QString linked = QRegularExpression("/proc/self/fd/(\\d+)").match(line).captured(1);
            if (unnamedSyncs.contains(linked))
                events[unnamedSyncs.take(linked)] = copy ? "copy sync" : named ? "journal sync" : "record sync";
            if (named)
                events << (copy ? "copy named" : "journal named");
        } else if (call == "pwrite64" && target == save()) {
            events << "save written";
        } else if (call == "fdatasync" && target == save()) {
            events << "save sync";
        } else if (call == "unlink" && line.contains(state) && journal) {
            events << "journal removed";
        }
    }
    events << "end";
    QVERIFY2(events.contains(a) && events.contains(b), qPrintable(events.join(", ")));
    if (c.isEmpty()) {
        QVERIFY2(events.lastIndexOf(a) < events.indexOf(b), qPrintable(events.join(", ")));
    } else {
        const qsizetype after = events.lastIndexOf(b);
        const qsizetype found = events.indexOf(a, after);
        QVERIFY2(found >= 0 && found < events.indexOf(c, after), qPrintable(events.join(", ")));
    }
}

void TestCrashSafety::newFoldersDurable_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("reset") << "reset";
    QTest::newRow("restore") << "restore";
}

void TestCrashSafety::newFoldersDurable()
{
    // On a fresh account none of the state and data folders exist. Each one
    // made is named in its parent only once the parent is synced: before the
    // save is written, every folder made has its parent synced after it.
    QFETCH(QString, command);
    WriteFile(save(), m_before);
    const QString fresh = m_dir.filePath("fresh");
    QDir(fresh).removeRecursively();
    QVERIFY(QDir().mkpath(fresh));
    const QString trace = m_dir.filePath("folders.txt");
    QFile::remove(trace);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_STATE_HOME", fresh + "/home/.local/state");
    env.insert("XDG_DATA_HOME", fresh + "/home/.local/share");
    process.setProcessEnvironment(env);
    QStringList toolArgs{"reset", save()};
    if (command == "restore")
        toolArgs = QStringList{"restore", save(), CopyPath(command)};
    process.start("strace", QStringList{"-f", "-qq", "-y", "-o", trace, "-e", "trace=mkdir,mkdirat,fsync,pwrite64",
                                        RESET_TOOL}
                                + toolArgs);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);

    QStringList made;      // folders made, not yet durable
    QStringList durable;   // folders made whose parent was synced since
    const QRegularExpression mkdir("mkdir(?:at)?\\((?:AT_FDCWD[^,]*, )?\"([^\"]+)\".*= 0$");
    for (const QString& line : QString::fromUtf8(ReadFile(trace)).split('\n')) {
        if (const auto match = mkdir.match(line); match.hasMatch()) {
            made << match.captured(1);
        } else if (line.contains("fsync(")) {
            const QString folder = line.section('<', 1).section('>', 0, 0);
            for (qsizetype i = made.size(); i-- > 0;) {
                if (QFileInfo(made[i]).absolutePath() == folder)
                    durable << made.takeAt(i);
            }
        } else if (line.contains("pwrite64(") && line.section('<', 1).section('>', 0, 0) == save()) {
            break;
        }
    }
    QVERIFY2(durable.size() >= 5, qPrintable(durable.join(", ")));  // home, .local, state, share, lanternmoss, ...
    QVERIFY2(made.isEmpty(), qPrintable("made, their parent never synced before the save was written: " + made.join(", ")));
}

void TestCrashSafety::othersJournalsNotRead()
{
    // Leftover journals of other saves, named for them, are not opened when
    // a save opens: thousands of them cost a look at their names, not reads.
    WriteFile(save(), m_before);
    const QString state = m_dir.filePath("state/lanternmoss");
    QVERIFY(QDir().mkpath(state));
    QStringList others;
    for (int n = 1; n <= 20; ++n) {
        others << QString("%1-5f000000.000000000.%2.journal").arg(0x100000 + n, 0, 16).arg(n, 16, 16, QChar('0'));
        WriteFile(state + "/" + others.last(), QByteArray(224, 'j'));
    }
    const QString trace = m_dir.filePath("opens.txt");
    QFile::remove(trace);
    Tool("reset", {"-o", trace, "-e", "trace=open,openat"});
    QCOMPARE(ReadFile(save()), m_after);
    const QString opened = QString::fromUtf8(ReadFile(trace));
    QVERIFY(opened.contains(state));  // the folder was looked through
    for (const QString& other : others)
        QVERIFY2(!opened.contains(other), qPrintable(other + " was opened"));
    for (const QString& other : others)
        QVERIFY(QFile::remove(state + "/" + other));  // they stay: not theirs to judge yet
}

void TestCrashSafety::unreadableJournalStops_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("report");
    QTest::newRow("read EIO") << "read" << "EIO" << "A hardware I/O error was reported while accessing %1.";
    QTest::newRow("open EIO") << "openat" << "EIO" << "A hardware I/O error was reported while accessing %1.";
    QTest::newRow("too many open files") << "openat" << "EMFILE" << "%1 could not be opened because there are too many open files.";
}

void TestCrashSafety::unreadableJournalStops()
{
    // A journal that cannot be read is not torn: the operation stops with a
    // report naming it, and the next opening plays it back.
    QFETCH(QString, call);
    QFETCH(QString, error);
    QFETCH(QString, report);
    const QString journal = HalfReset();
    QVERIFY(!journal.isEmpty());
    const QByteArray halfReset = ReadFile(save());

    const Run stopped = Tool("open", {"-P", journal, "-e", "trace=" + call, "-e", QString("inject=%1:error=%2").arg(call, error)});
    QCOMPARE(stopped.exitCode, 3);
    QCOMPARE(stopped.output, "failure: " + report.arg(journal).left(127) + "\n");
    QCOMPARE(ReadFile(save()), halfReset);
    QVERIFY(QFile::exists(journal));

    const Run reopened = Tool("open");
    QCOMPARE(reopened.exitCode, 0);
    QVERIFY2(reopened.output.startsWith("message: The last Reset of "), qPrintable(reopened.output));
    QCOMPARE(ReadFile(save()), m_before);
    QVERIFY(journals().isEmpty());
}

void TestCrashSafety::failedPlayBackKeepsJournal_data()
{
    QTest::addColumn<QString>("call");
    QTest::newRow("a write") << "pwrite64";
    QTest::newRow("the shrink") << "ftruncate";
    QTest::newRow("the sync") << "fdatasync";
}

void TestCrashSafety::failedPlayBackKeepsJournal()
{
    QFETCH(QString, call);
    const QString journal = HalfReset();
    QVERIFY(!journal.isEmpty());

    const Run failed = Tool("open", {"-e", "trace=" + call, "-e", QString("inject=%1:error=EIO").arg(call)});
    QCOMPARE(failed.exitCode, 3);
    QVERIFY(QFile::exists(journal));

    const Run reopened = Tool("open");
    QCOMPARE(reopened.exitCode, 0);
    QCOMPARE(ReadFile(save()), m_before);
    QVERIFY(journals().isEmpty());
}

void TestCrashSafety::copyByHandKeepsEveryByte()
{
    // Where the kernel cannot copy between the two file systems (EXDEV) and
    // cannot share blocks, the copy is made by hand, range by range.
    QByteArray sparse = m_before;
    sparse.append(QByteArray(1 << 20, '\0'));
    sparse.append(QByteArray(70000, 'x'));  // more than one buffer, far from the start
    sparse.append(QByteArray(5000, '\0'));
    WriteFile(save(), sparse);
    QDir(m_dir.filePath("data")).removeRecursively();
    const Run done = Tool("reset", {"-e", "trace=copy_file_range,ioctl", "-e", "inject=copy_file_range:error=EXDEV",
                                    "-e", "inject=ioctl:error=EOPNOTSUPP"});
    QCOMPARE(done.exitCode, 0);
    QDir backups(m_dir.filePath("data/lanternmoss/backups"));
    const QStringList folders = backups.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(folders.size(), 1);
    const QStringList copies = QDir(backups.filePath(folders[0])).entryList({"*.sav"});
    QCOMPARE(copies.size(), 1);
    QVERIFY(ReadFile(backups.filePath(folders[0] + "/" + copies[0])) == sparse);
    QDir(m_dir.filePath("data")).removeRecursively();
}

void TestCrashSafety::killedCopyOnFuseLeavesNothing()
{
    // FUSE has no unnamed files: the copy is made under a hidden stand-in
    // name, and what a killed copy left is cleared by the next one.
    if (getuid() != 0 || access("/dev/fuse", R_OK | W_OK) != 0)
        QSKIP("needs root and /dev/fuse to mount a FUSE file system");
    const QString source = m_dir.filePath("fuse-source");
    const QString mount = m_dir.filePath("fuse-data");
    QVERIFY(QDir().mkpath(source) && QDir().mkpath(mount));
    if (QStandardPaths::findExecutable("bindfs").isEmpty())
        QSKIP(kNoBindfs);
    QProcess server;
    server.start("bindfs", {"-f", source, mount});
    QVERIFY(server.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QProcess::execute("mountpoint", {"-q", mount}) == 0
                                 || server.state() == QProcess::NotRunning, 10000);
    if (server.state() == QProcess::NotRunning)
        QSKIP("this machine cannot mount FUSE file systems");
    const auto unmount = qScopeGuard([&] {
        QProcess::execute("fusermount3", {"-u", mount});
        server.waitForFinished();
    });

    const auto standIns = [&] {
        QStringList found;
        QDirIterator it(source, {"*.partial"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    };
    // On a fresh data folder the syncs of the new folders' parents come
    // first, then the stand-in's.
    bool leftOne = false;
    for (int n = 1; n <= 10; ++n) {
        QDir(source + "/lanternmoss").removeRecursively();
        WriteFile(save(), m_before);
        Tool("reset", {"-e", "trace=fsync", "-e", QString("inject=fsync:signal=SIGKILL:when=%1").arg(n)}, mount);
        leftOne = leftOne || !standIns().isEmpty();
        WriteFile(save(), m_before);
        QCOMPARE(Tool("reset", {}, mount).exitCode, 0);
        QCOMPARE(standIns(), QStringList());
    }
    QVERIFY2(leftOne, "no kill left a stand-in: the test proves nothing");
}

}  // namespace

QTEST_GUILESS_MAIN(TestCrashSafety)
#include "tst_crashsafety.moc"

// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A Reset killed, or failed with an I/O error, at every system call of one
// kind in turn, under strace. Whatever happens, once the save is opened again
// it is byte for byte either the save before the Reset or the save after it,
// and a Reset that failed is never reported as done.

#include "save_fixture.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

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

private:
    Run Tool(const QString& command, const QStringList& strace = {});
    QString save() const { return m_dir.filePath("Game00.sav"); }
    QStringList journals() const { return QDir(m_dir.filePath("state/lanternmoss")).entryList(QDir::Files); }
    // Every file in the backup folders: whole copies of the save before the Reset only.
    QString BackupFault() const;

    QTemporaryDir m_dir;
    QByteArray m_before;
    QByteArray m_after;
};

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
    return {};
}

Run TestCrashSafety::Tool(const QString& command, const QStringList& strace)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_STATE_HOME", m_dir.filePath("state"));
    env.insert("XDG_DATA_HOME", m_dir.filePath("data"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QStringList toolArgs{command, save()};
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
    QTest::addColumn<QString>("call");
    // The backup's copy and naming, the save's writes and sync, the
    // journal's writes, syncs and removal, and every open and close on the way.
    for (const char* call : {"copy_file_range", "linkat", "pwrite64", "fdatasync", "write", "fsync", "unlink",
                             "openat", "close", "mkdir"})
        QTest::newRow(call) << QString(call);
}

void TestCrashSafety::killedAnywhere()
{
    QFETCH(QString, call);
    for (int n = 1;; ++n) {
        QVERIFY2(n < 200, "the Reset never ran to its end");
        WriteFile(save(), m_before);
        const Run killed = Tool("reset", {"-e", "trace=" + call, "-e", QString("inject=%1:signal=SIGKILL:when=%2").arg(call).arg(n)});
        const Run reopened = Tool("open");
        const QByteArray now = ReadFile(save());
        const QString where = QString("killed at %1 #%2").arg(call).arg(n);
        QVERIFY2(now == m_before || now == m_after, qPrintable(where + ": the save is half reset"));
        QVERIFY2(reopened.exitCode == 0, qPrintable(where + ": " + reopened.output));
        QVERIFY2(journals().isEmpty(), qPrintable(where + ": a journal is left"));
        QVERIFY2(BackupFault().isEmpty(), qPrintable(where + ": " + BackupFault()));
        if (killed.exitCode == 0) {
            // The strace run got past its last such call: the Reset is done.
            QVERIFY2(n > 1, "a Reset makes no such call");
            QCOMPARE(now, m_after);
            break;
        }
    }
}

void TestCrashSafety::failingCallsFromTheNthOn_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("error");
    QTest::newRow("copy_file_range EIO") << "copy_file_range" << "EIO";
    QTest::newRow("copy_file_range ENOSPC") << "copy_file_range" << "ENOSPC";
    QTest::newRow("linkat ENOSPC") << "linkat" << "ENOSPC";
    QTest::newRow("pwrite64 EIO") << "pwrite64" << "EIO";
    QTest::newRow("pwrite64 ENOSPC") << "pwrite64" << "ENOSPC";
    QTest::newRow("fdatasync EIO") << "fdatasync" << "EIO";
    QTest::newRow("write EIO") << "write" << "EIO";
    QTest::newRow("write ENOSPC") << "write" << "ENOSPC";
    QTest::newRow("fsync EIO") << "fsync" << "EIO";
    QTest::newRow("unlink EIO") << "unlink" << "EIO";
    QTest::newRow("mkdir EACCES") << "mkdir" << "EACCES";
}

void TestCrashSafety::failingCallsFromTheNthOn()
{
    // Every call of the kind fails from the Nth on, the rollback's own too.
    QFETCH(QString, call);
    QFETCH(QString, error);
    for (int n = 1;; ++n) {
        QVERIFY2(n < 200, "the Reset never ran to its end");
        WriteFile(save(), m_before);
        const Run failed = Tool("reset", {"-e", "trace=" + call, "-e", QString("inject=%1:error=%2:when=%3+").arg(call, error).arg(n)});
        const QString where = QString("%1 failing from #%2").arg(call).arg(n);
        if (failed.exitCode == 0) {
            // No such call failed: the Reset reported done, and it is.
            QVERIFY2(n > 1, "a Reset makes no such call");
            QCOMPARE(ReadFile(save()), m_after);
            QVERIFY(journals().isEmpty());
            break;
        }
        // Reported as failed (its text may be lost when writes to standard output fail too).
        QVERIFY2(failed.exitCode == 3, qPrintable(where + ": " + failed.output));
        if (call == "pwrite64") {
            // The rollback carries on past its own failed writes: the length
            // is back at once, the rest when the save is next opened.
            QVERIFY2(ReadFile(save()).size() == m_before.size(), qPrintable(where + ": the save stayed grown"));
        }
        const Run reopened = Tool("open");
        QVERIFY2(reopened.exitCode == 0, qPrintable(where + ": " + reopened.output));
        QVERIFY2(ReadFile(save()) == m_before, qPrintable(where + ": the failed Reset changed the save"));
        QVERIFY2(journals().isEmpty(), qPrintable(where + ": a journal is left"));
        QVERIFY2(BackupFault().isEmpty(), qPrintable(where + ": " + BackupFault()));
    }
}

}  // namespace

QTEST_GUILESS_MAIN(TestCrashSafety)
#include "tst_crashsafety.moc"

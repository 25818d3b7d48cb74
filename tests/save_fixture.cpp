// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "save_fixture.h"

#include "fileio/exclusive_file.h"
#include "format/layout.h"
#include "journal/reset_journal.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <csignal>
#include <signal.h>
#include <sys/resource.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Folders the tests make stand for the user's own: the program trusts no
// folder others can write to, so a developer's umask of 002 must not make
// them group-writable.
[[maybe_unused]] const mode_t kFormerUmask = umask(022);

}  // namespace

QByteArray MakeSave(qsizetype length)
{
    QByteArray bytes(length, '\0');
    // The cast keeps the low byte, so the pattern starts 0xA5, 0xA2 and repeats after 256 bytes;
    // as 7 is odd, no value occurs twice within one round.
    for (qsizetype i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(0xA5 ^ (i * 7));
    // Bytes past the end are dropped, so a short save ends in the middle of a field:
    // MakeSave(1385) holds only "Bo" of the name.
    const auto put = [&](qsizetype offset, const QByteArray& what) {
        for (qsizetype i = 0; i < what.size() && offset + i < length; ++i)
            bytes[offset + i] = what[i];
    };
    put(0, "MSD");
    // The length is given because QByteArray would otherwise stop at the NUL and lose the three
    // bytes after it.
    put(1383, QByteArray("Bob\0xyz", 7));
    put(1600, QByteArray("\x04\x03\x02\x01", 4));
    return bytes;
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty array as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

std::string Bytes(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

void RecordingHost::ShowMessage(std::string_view text, const std::optional<std::string>& caption)
{
    RecordedMessage message{QString::fromStdString(std::string(text)), std::nullopt};
    if (caption)
        message.caption = QString::fromStdString(*caption);
    messages.push_back(message);
}

std::optional<savefile::ResetValues> RecordingHost::TakeResetValues()
{
    // `values` stays in place, so a host used for several Resets hands out the same values each
    // time.
    ++valuesTaken;
    return values;
}

QStringList RecordingHost::texts() const
{
    QStringList list;
    for (const auto& message : messages)
        list << message.text;
    return list;
}

// Returns only after the child has reported over the pipe, so the file is already open, locked or
// mapped when the test goes on.
FileHolder::FileHolder(const QString& path, Mode mode)
{
    const std::string name = Bytes(path);
    int ready[2];
    if (pipe(ready) != 0)
        qFatal("pipe");
    m_child = fork();
    if (m_child == 0) {
        const int fd = open(name.c_str(), O_RDONLY);
        bool held = fd >= 0;
        if (held && mode == Mode::Locked)
            held = flock(fd, LOCK_EX) == 0;
        // A mapping outlives its descriptor, so the file stays in use although the child has
        // closed it.
        if (held && mode == Mode::Mapped) {
            held = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0) != MAP_FAILED;
            close(fd);
        }
        char done = held ? 1 : 0;
        (void)!write(ready[1], &done, 1);
        // The child must not leave this branch: returning would run the rest of the test a second
        // time.
        for (;;)
            pause();
    }
    // With the parent's write end closed, a child that dies before reporting ends the read with no
    // data and `done` stays 0; left open, it would make the read wait forever.
    close(ready[1]);
    char done = 0;
    (void)!read(ready[0], &done, 1);
    close(ready[0]);
    if (!done)
        qFatal("the holder could not open %s", name.c_str());
}

FileHolder::~FileHolder()
{
    kill(m_child, SIGKILL);
    // Once this returns the child has exited, and its descriptor, lock or mapping is gone with it.
    waitpid(m_child, nullptr, 0);
}

OddFile::OddFile(const QString& folder, const QString& kind) : m_path(folder + "/" + kind)
{
    const std::string name = Bytes(m_path);
    if (kind == "dangling") {
        QFile::link(folder + "/gone", m_path);
    } else if (kind == "folder") {
        QDir().mkpath(m_path);
    } else if (kind == "fifo") {
        mkfifo(name.c_str(), 0600);
    } else if (kind == "socket") {
        m_socket = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", name.c_str());
        bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else if (kind == "device") {
        m_path = "/dev/null";
    } else if (kind == "locked" || kind == "held" || kind == "mapped") {
        // The save must exist first: the holder opens it without creating it, and a failed open
        // aborts the test.
        WriteFile(m_path, MakeSave());
        const auto mode = kind == "locked" ? FileHolder::Mode::Locked
            : kind == "held"               ? FileHolder::Mode::Open
                                           : FileHolder::Mode::Mapped;
        m_holder = std::make_unique<FileHolder>(m_path, mode);
    } else if (kind != "missing") {
        qFatal("no odd file of kind %s", qPrintable(kind));
    }
}

// The holder, if any, ends its process through its own destructor; only the socket needs closing
// by hand.
OddFile::~OddFile()
{
    if (m_socket >= 0)
        close(m_socket);
}

// The signal is ignored before the limit is lowered, and the destructor undoes both in reverse, so
// no write meets the limit while SIGXFSZ can still kill the process.
FileSizeLimit::FileSizeLimit(unsigned long long bytes) : m_previousHandler(std::signal(SIGXFSZ, SIG_IGN))
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    m_previous = limit.rlim_cur;
    // Only the soft limit changes, which lets the destructor raise it again without privileges.
    // With 10000, a copy of a 20000-byte save fails halfway.
    limit.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        qFatal("cannot limit the file size");
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = m_previous;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, m_previousHandler);
}

std::string UseOwnStateFolderIfClosed()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    // An empty result tells the caller that the environment is unchanged and there is no folder to
    // remove.
    if (state && access(state, R_OK | W_OK | X_OK) == 0)
        return {};
    char folder[] = "/tmp/lanternmoss-state-XXXXXX";
    if (!mkdtemp(folder))
        qFatal("cannot make a state folder");
    setenv("XDG_STATE_HOME", folder, 1);
    return folder;
}

// Besides the body's own code, 124 means it threw, 125 that the user could not be changed, and 126
// that a signal ended the child. Only the low eight bits of a code survive, so 256 would arrive as
// 0.
int RunAsNobody(const std::function<int()>& body)
{
    const pid_t child = fork();
    if (child == 0) {
        // The group goes first, since a process that has given up root may no longer change it.
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(125);
        // Changing user makes a process undumpable, which hides its open
        // files in /proc even from itself; an ordinary user's are visible.
        prctl(PR_SET_DUMPABLE, 1);
        // This comes after the change of user, so the folder is tested with the rights the body
        // will have.
        const std::string ownState = UseOwnStateFolderIfClosed();
        int code = 124;
        try {
            code = body();
        } catch (...) {
        }
        if (!ownState.empty())
            std::filesystem::remove_all(ownState);
        // Unlike a return or exit(), this runs none of the destructors and exit handlers inherited
        // from the parent, which could remove folders the parent still uses.
        _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 126;
}

void InterruptReset(const QString& path, int rangesWritten)
{
    using namespace savefile;
    auto file = ExclusiveFile::Open(Bytes(path));
    if (!file)
        qFatal("cannot open %s", qPrintable(path));
    const ResetValues values = InterruptedResetValues();
    // The journal comes before the first write, so 0 ranges leaves a journal beside a save with
    // none of the four writes made; the default of 2 writes both markers but neither seed nor
    // name.
    WriteResetJournal(JournalFolder(), RecordReset(*file, values));
    // In the order a Reset writes them.
    const std::array<std::uint8_t, kFirstResetMarker.width> zeros{};
    if (rangesWritten > 0)
        file->WriteAt(kFirstResetMarker.offset, zeros);
    if (rangesWritten > 1)
        file->WriteAt(kSecondResetMarker.offset, EncodeSeed(kSecondResetMarkerValue));
    if (rangesWritten > 2)
        file->WriteAt(kDungeonSeed.offset, EncodeSeed(values.seed));
    if (rangesWritten > 3)
        file->WriteAt(kCharacterName.offset, EncodeName(values.name));
}

savefile::ResetValues InterruptedResetValues()
{
    // Both differ from what MakeSave and RecordingHost give, so a test can tell whose values a
    // save holds.
    return {0xA1B2C3D4, "Crashed"};
}

StoppableMount::StoppableMount(const QString& source, const QString& mount, const QStringList& options)
    : m_mount(mount)
{
    if (getuid() != 0 || access("/dev/fuse", R_OK | W_OK) != 0) {
        m_skipReason = QStringLiteral("needs root and /dev/fuse to mount a FUSE file system");
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("bindfs")).isEmpty()) {
        m_skipReason = QString::fromLatin1(kNoBindfs);
        return;
    }
    // In the foreground, bindfs stays the process that m_server started, so the signals sent to
    // its process ID reach the server itself.
    QStringList arguments{QStringLiteral("-f")};
    if (!options.isEmpty())
        arguments << QStringLiteral("-o") << options.join(QLatin1Char(','));
    m_server.start(QStringLiteral("bindfs"), arguments << source << mount);
    QDeadlineTimer deadline(10000);
    // Waits until the mount appears, the server exits or ten seconds pass; waitForFinished also
    // serves as the pause between checks.
    while (m_server.state() != QProcess::NotRunning
           && QProcess::execute(QStringLiteral("mountpoint"), {QStringLiteral("-q"), mount}) != 0 && !deadline.hasExpired())
        m_server.waitForFinished(50);
    if (m_server.state() == QProcess::NotRunning || deadline.hasExpired())
        m_skipReason = "this machine cannot mount FUSE file systems: " + QString::fromLocal8Bit(m_server.readAllStandardError());
}

StoppableMount::~StoppableMount()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    // A stopped server could not exit after the unmount, so it is resumed first.
    kill(pid_t(m_server.processId()), SIGCONT);
    QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), m_mount});
    m_server.waitForFinished();
}

void StoppableMount::Resume()
{
    // Without a running server the process ID is 0, and kill would then signal the test's whole
    // process group.
    if (m_server.state() != QProcess::NotRunning)
        kill(pid_t(m_server.processId()), SIGCONT);
}

bool StoppableMount::Stop()
{
    return m_server.state() != QProcess::NotRunning && kill(pid_t(m_server.processId()), SIGSTOP) == 0;
}

// The old value is read before the body replaces it. The name is kept as a pointer, so it must
// outlive this object, as a string literal does.
ScopedEnv::ScopedEnv(const char* name, const QByteArray& value) : m_name(name), m_old(qgetenv(name))
{
    qputenv(name, value);
}

ScopedEnv::~ScopedEnv()
{
    qputenv(m_name, m_old);
}

void ShareWithNobody(const QString& folder, const QString& save)
{
    // Mode 0701: others can reach a file whose name they know, but cannot list the folder.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ExeOther);
    WriteFile(save, MakeSave());
    QFile::setPermissions(save, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther
                                    | QFileDevice::WriteOther);
}

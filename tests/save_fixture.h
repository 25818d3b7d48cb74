// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Builds save files from bytes in a temporary folder, holds them from another
// process, and records what the save-file operations ask of their window.

#include "savefile/save_file.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <sys/types.h>

// A save of the given length: the signature "MSD", the name "Bob", the seed
// 0x01020304, and every other byte a pattern that shows any stray write.
QByteArray MakeSave(qsizetype length = 20000);

void WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);
std::string Bytes(const QString& path);

struct RecordedMessage {
    QString text;
    std::optional<QString> caption;
};

class RecordingHost : public savefile::SaveFileHost {
public:
    void ShowMessage(std::string_view text, const std::optional<std::string>& caption) override;
    std::optional<savefile::ResetValues> TakeResetValues() override;

    QStringList texts() const;

    std::vector<RecordedMessage> messages;
    std::optional<savefile::ResetValues> values = savefile::ResetValues{7, "Rogue"};
    int valuesTaken = 0;
};

// Another process that holds a file open, and locks it if asked, or maps it
// and closes its descriptor, until destroyed.
class FileHolder {
public:
    enum class Mode { Open, Locked, Mapped };
    FileHolder(const QString& path, Mode mode);
    ~FileHolder();
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

private:
    pid_t m_child = -1;
};

// Something at a path that is not a usable save: "missing", "dangling"
// (symlink), "folder", "fifo", "socket", "device", "locked", "held" or
// "mapped" (a save that another process has locked, open, or mapped with its
// descriptor closed). Cleans up after itself.
class OddFile {
public:
    OddFile(const QString& folder, const QString& kind);
    ~OddFile();
    OddFile(const OddFile&) = delete;
    OddFile& operator=(const OddFile&) = delete;

    const QString& path() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<FileHolder> m_holder;
    int m_socket = -1;
};

// A real write fault: while it lives, files cannot grow past `bytes`, and
// a write that tries fails with EFBIG instead of killing the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long long m_previous;
    void (*m_previousHandler)(int);
};

// Leaves a save as a Reset killed after its journal and the first
// `rangesWritten` of its four writes would (the markers, the seed, the name),
// with the values of InterruptedResetValues().
void InterruptReset(const QString& path, int rangesWritten = 2);
savefile::ResetValues InterruptedResetValues();

// Runs `body` in a child process that has given up root for "nobody"; returns
// its exit code. Permission bits only bind a process that is not root.
int RunAsNobody(const std::function<int()>& body);

// Why a test that mounts a FUSE file system is skipped where bindfs is not
// there: scripts/install-deps leaves it out rather than remove a package.
inline constexpr const char* kNoBindfs =
    "bindfs is not installed (scripts/install-deps installs it only where no package must go for it)";

// `source` mounted on `mount` by bindfs, a FUSE file system whose server can
// be stopped, as a network that went away stops answering. Unmounted, its
// server resumed first, when it goes.
class StoppableMount {
public:
    StoppableMount(const QString& source, const QString& mount, const QStringList& options = {});
    ~StoppableMount();
    StoppableMount(const StoppableMount&) = delete;
    StoppableMount& operator=(const StoppableMount&) = delete;

    // Why it could not be mounted here, for QSKIP; empty once mounted.
    const QString& skipReason() const { return m_skipReason; }
    bool Stop();
    void Resume();

private:
    QString m_mount;
    QProcess m_server;
    QString m_skipReason;
};

// Gives this process a state folder of its own in /tmp when the one it was
// given is closed to it, as every real user has one: a state folder that
// cannot be read stops every operation. Returns the folder made, if any.
std::string UseOwnStateFolderIfClosed();

// Sets an environment variable for as long as it lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    QByteArray m_old;
};

// Makes `folder` one everybody may enter, holding a save at `save` owned by
// root that everybody may write: "nobody" can use it, but cannot take a lease
// on it.
void ShareWithNobody(const QString& folder, const QString& save);

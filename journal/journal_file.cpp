// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "journal/journal_file.h"

#include "fileio/fd_closer.h"
#include "fileio/folder_probe.h"
#include "fileio/io_failure.h"
#include "fileio/pending_file.h"
#include "fileio/user_folders.h"
#include "fileio/whole_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace savefile {

namespace {

// <inode>-<birth seconds>.<nanoseconds>.<real path's hash>[-<counter>]<suffix>:
// the name says whose journal it is, so that other saves' journals need not
// be read at each opening.
std::string JournalName(const FileIdentity& identity, unsigned counter, std::string_view suffix)
{
    char name[96];
    std::snprintf(name, sizeof name, "%llx-%llx.%09u.%016llx", static_cast<unsigned long long>(identity.inode),
                  static_cast<unsigned long long>(identity.birthSeconds), identity.birthNanoseconds,
                  static_cast<unsigned long long>(identity.realPathHash));
    std::string text = name;
    if (counter > 1)
        text += "-" + std::to_string(counter);
    return text + std::string(suffix);
}

std::optional<std::uint64_t> ParseHex(std::string_view text)
{
    if (text.empty() || text.size() > 16)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
            : (c >= 'a' && c <= 'f')                                  ? c - 'a' + 10
                                                                      : -1;
        if (digit < 0)
            return std::nullopt;
        value = value << 4 | std::uint64_t(digit);
    }
    return value;
}

// Whether the name JournalName gave says the journal is another save's:
// another inode, and another real path (a save replaced at its path keeps
// its journals weighed, and removed). Names it did not give say nothing.
bool NamedForAnotherSave(std::string_view name, std::string_view suffix, const FileIdentity& save)
{
    name.remove_suffix(suffix.size());
    const std::size_t dash = name.find('-');
    const std::size_t dot = name.find('.');
    const std::size_t hashAt = dot + 11;
    if (dash == std::string_view::npos || dot == std::string_view::npos || dot < dash || name.size() < hashAt + 16
        || name[dot + 10] != '.')
        return false;
    const auto inode = ParseHex(name.substr(0, dash));
    const auto pathHash = ParseHex(name.substr(hashAt, 16));
    return inode && pathHash && *inode != save.inode && *pathHash != save.realPathHash;
}

}  // namespace

std::string JournalFolder()
{
    const std::string state = XdgFolder("XDG_STATE_HOME", ".local/state");
    return state.empty() ? state : state + "/lanternmoss";
}

JournalFile::JournalFile(std::string folder, std::string path) : m_folder(std::move(folder)), m_path(std::move(path))
{
}

JournalFile JournalFile::Write(const std::string& folder, const FileIdentity& save, std::string_view suffix,
                               std::span<const std::uint8_t> bytes)
{
    RequireAnswering(folder);
    std::string path = folder + "/" + JournalName(save, 1, suffix);
    int error = folder.empty() ? ENOENT : MakeFolders(folder);
    if (error == 0)
        RequireOwnFolder(folder);  // another's folder could drop our journal, or hold one of theirs
    if (error == 0) {
        PendingFile pending(folder, std::string(suffix) + ".partial");
        error = pending.error();
        if (error == 0)
            error = WriteWhole(pending.fd(), {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
        // Never over another save's journal, whose name may be the same
        // where the file system keeps no birth time.
        const auto nameFor = [&](unsigned attempt) {
            return attempt < 100 ? folder + "/" + JournalName(save, attempt + 1, suffix) : std::string();
        };
        if (error == 0)
            error = pending.PublishDurably(folder, nameFor, path);
    }
    if (error != 0)
        throw IoFailure::FromErrno(error, path);
    return JournalFile(folder, path);
}

void JournalFile::Remove()
{
    if (unlink(m_path.c_str()) != 0 && errno != ENOENT)
        throw IoFailure::FromErrno(errno, m_path);
    if (const int error = SyncFolder(m_folder); error != 0)
        throw IoFailure::FromErrno(error, m_path);
}

bool JournalFile::Exists() const
{
    struct stat info {};
    return lstat(m_path.c_str(), &info) == 0;
}

std::vector<JournalBytes> ReadJournalFiles(const std::string& folder, std::string_view suffix, std::size_t limit,
                                           const FileIdentity& save)
{
    const std::time_t expiredBefore = std::time(nullptr) - kUnmatchedJournalDays * 24 * 3600;
    std::vector<JournalBytes> found;
    // A journal is played back into the save: only one from a folder, and by
    // a hand, that could only be ours.
    RequireAnswering(folder);
    RequireOwnFolder(folder);
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        if (errno == ENOENT || errno == ENOTDIR)
            return found;  // nothing was ever journalled: no journal can be there
        throw IoFailure::FromErrno(errno, folder);
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, closedir);
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (!entry) {
            if (errno != 0)
                throw IoFailure::FromErrno(errno, folder);
            break;
        }
        const std::string name = entry->d_name;
        if (name.starts_with('.') || !name.ends_with(suffix))
            continue;
        const std::string path = folder + "/" + name;
        // Another save's, as its name says: not read each time a save opens.
        struct stat written {};
        if (NamedForAnotherSave(name, suffix, save)
            && (fstatat(dirfd(dir), entry->d_name, &written, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(written.st_mode)
                || written.st_mtime >= expiredBefore))
            continue;
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
        if (fd < 0 && (errno == ENOENT || errno == ELOOP))
            continue;  // gone meanwhile, or a link: not one we wrote
        if (fd < 0)
            throw IoFailure::FromErrno(errno, path);
        const FdCloser fdCloser(fd);
        struct stat info {};
        if (fstat(fd, &info) != 0)
            throw IoFailure::FromErrno(errno, path);
        if (!S_ISREG(info.st_mode))
            continue;
        if (const auto fault = OwnershipFault(info))
            throw IoFailure(*fault, path);
        std::string text;
        const int error = ReadToEnd(fd, limit, text);
        if (error != 0 && error != EFBIG)
            throw IoFailure::FromErrno(error, path);
        text.resize(std::min(text.size(), limit + 1));
        found.push_back({path, std::vector<std::uint8_t>(text.begin(), text.end()), info.st_mtime < expiredBefore});
    }
    std::ranges::sort(found, {}, &JournalBytes::path);
    return found;
}

void RemoveJournalFiles(const std::string& folder, const std::vector<std::string>& paths)
{
    bool removed = false;
    for (const std::string& path : paths)
        removed = unlink(path.c_str()) == 0 || removed;
    if (removed)
        SyncFolder(folder);
}

}  // namespace savefile

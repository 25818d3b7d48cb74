// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "savefile/save_backup.h"

#include "savefile/exclusive_file.h"
#include "savefile/fd_closer.h"
#include "savefile/io_failure.h"
#include "savefile/reset_journal.h"
#include "savefile/sparse_copy.h"
#include "savefile/user_folders.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <strings.h>
#include <tuple>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace savefile {

namespace {

constexpr std::string_view kSuffix = ".sav";
constexpr std::size_t kStampLength = 15;  // YYYYMMDD-HHMMSS
constexpr std::size_t kLongestReadableName = 48;

std::vector<std::string> SplitPath(const std::string& path)
{
    std::vector<std::string> parts;
    for (std::size_t at = 0; at <= path.size();) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at)
            parts.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return parts;
}

bool SameName(const std::string& name, const char* other)
{
    return strcasecmp(name.c_str(), other) == 0;
}

// Letters, digits, dot, dash and underscore stay; each run of anything else
// becomes one underscore, and leading dots go, so the folder is neither
// hidden nor hard to type.
std::string Readable(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '.' || c == '-' || c == '_';
        if (out.empty() && (c == '.' || !plain))
            continue;
        if (plain)
            out += c;
        else if (out.back() != '_')
            out += '_';
    }
    out.resize(std::min(out.size(), kLongestReadableName));
    while (!out.empty() && out.back() == '_')
        out.pop_back();
    return out;
}

// The name a save's backups start with: its own name without ".sav".
std::string BackupStem(const std::string& fullPath)
{
    std::string name = fullPath.substr(fullPath.rfind('/') + 1);
    if (name.size() > kSuffix.size() && strcasecmp(name.c_str() + name.size() - kSuffix.size(), ".sav") == 0)
        name.resize(name.size() - kSuffix.size());
    return Readable(name).empty() ? "save" : Readable(name);
}

// Orders backups by their time stamp, then by the counter that tells apart
// those made in one second. Nothing for a name that is not one of ours.
struct BackupName {
    std::string stamp;
    unsigned counter = 1;
};

std::optional<BackupName> ParseBackupName(const std::string& name, const std::string& stem)
{
    if (!name.starts_with(stem + "-") || !name.ends_with(kSuffix))
        return std::nullopt;
    const std::string middle = name.substr(stem.size() + 1, name.size() - stem.size() - 1 - kSuffix.size());
    if (middle.size() < kStampLength)
        return std::nullopt;
    BackupName parsed{middle.substr(0, kStampLength)};
    for (std::size_t i = 0; i < kStampLength; ++i) {
        const bool digit = parsed.stamp[i] >= '0' && parsed.stamp[i] <= '9';
        if (i == 8 ? parsed.stamp[i] != '-' : !digit)
            return std::nullopt;
    }
    if (middle.size() == kStampLength)
        return parsed;
    const std::string counter = middle.substr(kStampLength);
    if (counter.size() < 2 || counter.size() > 6 || counter[0] != '-'
        || !std::all_of(counter.begin() + 1, counter.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    parsed.counter = static_cast<unsigned>(std::stoul(counter.substr(1)));
    return parsed.counter >= 2 ? std::optional(parsed) : std::nullopt;
}

// The backups of the save named `stem` in the folder, newest first.
std::vector<std::string> BackupsOf(const std::string& folder, const std::string& stem)
{
    std::vector<std::pair<BackupName, std::string>> found;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)
                continue;
            if (auto parsed = ParseBackupName(entry->d_name, stem))
                found.emplace_back(std::move(*parsed), entry->d_name);
        }
        closedir(dir);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return std::tie(a.first.stamp, a.first.counter) > std::tie(b.first.stamp, b.first.counter);
    });
    std::vector<std::string> paths;
    for (const auto& [parsed, name] : found)
        paths.push_back(folder + "/" + name);
    return paths;
}

std::string TimeStamp(std::time_t now)
{
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return stamp;
}

// An unnamed file in the folder, so that a copy cut short leaves nothing
// behind; a named one where the file system has no unnamed files.
struct CopyFile {
    int fd = -1;
    std::string tempPath;  // empty for an unnamed file
};

CopyFile CreateCopyFile(const std::string& folder, const std::string& finalName)
{
    const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return {fd, {}};
    CopyFile named{-1, folder + "/." + finalName + ".partial"};
    unlink(named.tempPath.c_str());  // left by a copy that was killed
    named.fd = open(named.tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    return named;
}

// Gives the copy its name without ever replacing a file already there.
int NameCopy(const CopyFile& copy, const std::string& path)
{
    if (copy.tempPath.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(copy.fd);
        return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    }
    return link(copy.tempPath.c_str(), path.c_str()) == 0 ? 0 : errno;
}

void DropOldest(const std::string& folder, const std::string& stem)
{
    const auto backups = BackupsOf(folder, stem);
    for (std::size_t i = kBackupsKept; i < backups.size(); ++i)
        unlink(backups[i].c_str());
    if (backups.size() > kBackupsKept)
        SyncFolder(folder);
}

}  // namespace

std::string BackupsFolder()
{
    const std::string data = XdgFolder("XDG_DATA_HOME", ".local/share");
    return data.empty() ? data : data + "/lanternmoss/backups";
}

std::string BackupFolderFor(const std::string& fullPath, const std::string& backupsFolder)
{
    // Under Wine: <prefix>/drive_c/<game>/Save/<save>, and Proton's prefix
    // is <app id>/pfx. Elsewhere the game folder alone.
    const auto parts = SplitPath(fullPath);
    const std::size_t folders = parts.empty() ? 0 : parts.size() - 1;
    std::size_t saveFolder = folders;  // index of the folder holding the save, or `folders` for none
    if (folders > 0)
        saveFolder = folders - 1;
    std::string game;
    if (saveFolder < folders)
        game = SameName(parts[saveFolder], "save") && saveFolder > 0 ? parts[saveFolder - 1] : parts[saveFolder];
    std::string prefix;
    for (std::size_t i = std::min(saveFolder, folders); i-- > 1;) {
        if (SameName(parts[i], "drive_c")) {
            prefix = parts[i - 1];
            if (prefix == "pfx" && i >= 2)
                prefix = parts[i - 2];
            break;
        }
    }
    std::string readable = Readable(prefix);
    if (!game.empty() && !Readable(game).empty() && !SameName(game, "drive_c"))
        readable += (readable.empty() ? "" : "-") + Readable(game);
    if (readable.empty())
        readable = "save";
    char hash[16];
    std::snprintf(hash, sizeof hash, "%08llx", static_cast<unsigned long long>(HashPath(fullPath) & 0xFFFFFFFF));
    return backupsFolder + "/" + readable + "-" + hash;
}

std::vector<std::string> ListBackups(const std::string& fullPath, const std::string& backupsFolder)
{
    return BackupsOf(BackupFolderFor(fullPath, backupsFolder), BackupStem(fullPath));
}

std::string BackUp(ExclusiveFile& save, const std::string& backupsFolder, std::time_t now)
{
    const std::string stem = BackupStem(save.fullPath());
    const std::string folder = backupsFolder.empty() ? std::string() : BackupFolderFor(save.fullPath(), backupsFolder);
    const std::string base = stem + "-" + TimeStamp(now);
    std::string path = folder + "/" + base + std::string(kSuffix);
    const auto fail = [&path](int error) { throw IoFailure(CauseFromErrno(error), path); };

    if (folder.empty())
        fail(ENOENT);
    if (const int error = MakeFolders(folder); error != 0)
        fail(error);
    const CopyFile copy = CreateCopyFile(folder, base + std::string(kSuffix));
    if (copy.fd < 0)
        fail(errno);
    const FdCloser closer(copy.fd);
    const auto removeTemp = [&copy] {
        if (!copy.tempPath.empty())
            unlink(copy.tempPath.c_str());
    };

    int error = CopySparse(save.descriptor(), copy.fd);
    if (error == 0 && fsync(copy.fd) != 0)
        error = errno;
    for (unsigned counter = 2; error == 0; ++counter) {
        error = NameCopy(copy, path);
        if (error != EEXIST)
            break;
        path = folder + "/" + base + "-" + std::to_string(counter) + std::string(kSuffix);
        error = counter < 1000 ? 0 : EEXIST;
    }
    removeTemp();
    if (error == 0) {
        error = SyncFolder(folder);
        if (error != 0)
            unlink(path.c_str());  // a copy that might not survive a crash is not one to keep
    }
    if (error != 0)
        fail(error);
    SyncFolder(backupsFolder);  // the save's own folder may be new
    DropOldest(folder, stem);
    return path;
}

}  // namespace savefile

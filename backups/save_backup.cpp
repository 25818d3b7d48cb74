// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "backups/save_backup.h"

#include "fileio/exclusive_file.h"
#include "fileio/fd_closer.h"
#include "fileio/folder_probe.h"
#include "fileio/file_identity.h"
#include "fileio/io_failure.h"
#include "fileio/pending_file.h"
#include "fileio/same_content.h"
#include "fileio/sparse_copy.h"
#include "fileio/user_folders.h"
#include "fileio/whole_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <strings.h>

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

// Where a backup stands among its save's copies. The number counts the
// copies in the order they were made, whatever the clock said; copies from
// before there were numbers (<name>-YYYYMMDD-HHMMSS[-N].sav) come below every
// numbered one, in the order of their time and counter.
struct BackupRank {
    std::uint64_t number = 0;  // 0: an unnumbered copy
    std::string stamp;
    unsigned counter = 1;

    auto operator<=>(const BackupRank&) const = default;
};

bool IsStamp(std::string_view text)
{
    if (text.size() != kStampLength)
        return false;
    for (std::size_t i = 0; i < kStampLength; ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (i == 8 ? text[i] != '-' : !digit)
            return false;
    }
    return true;
}

// The largest number a copy may have: a copy numbered above it is not one
// of ours, whatever its digits, and is left alone.
constexpr std::uint64_t kLargestNumber = 999'999'999'999'999'999;

// A number of any number of digits, from 1 to kLargestNumber.
std::optional<std::uint64_t> ParseNumber(std::string_view text)
{
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char digit : text) {
        value = value * 10 + std::uint64_t(digit - '0');
        if (value > kLargestNumber)
            return std::nullopt;
    }
    return value > 0 ? std::optional(value) : std::nullopt;
}

std::optional<BackupRank> ParseBackupName(const std::string& name, const std::string& stem)
{
    if (!name.starts_with(stem + "-") || !name.ends_with(kSuffix))
        return std::nullopt;
    const std::string_view middle = std::string_view(name).substr(stem.size() + 1, name.size() - stem.size() - 1 - kSuffix.size());
    // <number>-YYYYMMDD-HHMMSS
    if (middle.size() > kStampLength + 1 && middle[middle.size() - kStampLength - 1] == '-'
        && IsStamp(middle.substr(middle.size() - kStampLength))) {
        if (const auto number = ParseNumber(middle.substr(0, middle.size() - kStampLength - 1)))
            return BackupRank{*number, std::string(middle.substr(middle.size() - kStampLength))};
    }
    // YYYYMMDD-HHMMSS, then -N for the Nth in one second
    if (middle.size() < kStampLength || !IsStamp(middle.substr(0, kStampLength)))
        return std::nullopt;
    BackupRank rank{0, std::string(middle.substr(0, kStampLength))};
    if (middle.size() == kStampLength)
        return rank;
    const std::string_view counter = middle.substr(kStampLength);
    const auto value = counter.size() <= 6 && counter[0] == '-' ? ParseNumber(counter.substr(1)) : std::nullopt;
    if (!value || *value < 2)
        return std::nullopt;
    rank.counter = static_cast<unsigned>(*value);
    return rank;
}

struct Backup {
    BackupRank rank;
    std::string path;
};

// The backups of the save named `stem` in the folder, newest first.
std::vector<Backup> BackupsOf(const std::string& folder, const std::string& stem)
{
    std::vector<Backup> found;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)
                continue;
            if (auto rank = ParseBackupName(entry->d_name, stem))
                found.push_back({std::move(*rank), folder + "/" + entry->d_name});
        }
        closedir(dir);
    }
    std::sort(found.begin(), found.end(), [](const Backup& a, const Backup& b) { return a.rank > b.rank; });
    return found;
}

std::string TimeStamp(std::time_t now)
{
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return stamp;
}

std::string CopyName(const std::string& stem, std::uint64_t number, const std::string& stamp)
{
    char digits[24];
    std::snprintf(digits, sizeof digits, "%04llu", static_cast<unsigned long long>(number));
    return stem + "-" + digits + "-" + stamp + std::string(kSuffix);
}

// What the folder's record says of the save it keeps: 0 and the path, or the
// error; ENOENT when it has none.
int ReadRecord(const std::string& folder, std::string& savePath)
{
    std::string text;
    const int error = ReadWholeFile(folder + "/" + kSavePathRecord, 4096 + 1, text);
    if (error == 0 && (text.empty() || text.back() != '\n'))
        return EINVAL;  // cut off while written: not this save's
    if (error == 0)
        savePath = text.substr(0, text.size() - 1);
    return error == EFBIG ? EINVAL : error;
}

// Gives the folder its record, whole or not at all; EEXIST when another has
// just given it one.
int WriteRecord(const std::string& folder, const std::string& fullPath)
{
    PendingFile record(folder, std::string(".") + kSavePathRecord + ".partial");
    const std::string text = fullPath + "\n";
    int error = record.error();
    if (error == 0)
        error = WriteWhole(record.fd(), text);
    if (error == 0 && fsync(record.fd()) != 0)
        error = errno;
    if (error == 0)
        error = record.Publish(folder + "/" + kSavePathRecord);
    if (error == 0)
        error = SyncFolder(folder);
    return error;
}

// The save's backup folder, made when there is none: the first of its names
// that is new, or records the save's path, or records nothing (made by an
// older version for this path's hash, or cut short before its record). A
// folder that records another path is left to that save. Throws IoFailure
// naming the copy `copyName` would have been in it.
std::string OpenBackupFolder(const std::string& fullPath, const std::string& backupsFolder, const std::string& copyName)
{
    const std::string base = backupsFolder + "/" + BackupFolderName(fullPath);
    const auto fail = [&](const std::string& folder, int error) {
        throw IoFailure::FromErrno(error, folder + "/" + copyName);
    };
    if (backupsFolder.empty())
        fail(base, ENOENT);
    RequireAnswering(backupsFolder);
    if (const int error = MakeFolders(backupsFolder); error != 0)
        fail(base, error);
    // Copies go only where no one else could read, swap or plant them.
    RequireOwnFolder(ParentOf(backupsFolder));
    RequireOwnFolder(backupsFolder);
    for (unsigned suffix = 1; suffix <= 100; ++suffix) {
        const std::string folder = suffix == 1 ? base : base + "-" + std::to_string(suffix);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            fail(folder, errno);
        RequireOwnFolder(folder);
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::string recorded;
            int error = ReadRecord(folder, recorded);
            if (error == ENOENT) {
                error = WriteRecord(folder, fullPath);
                if (error == EEXIST)
                    continue;  // another one was quicker: read what it wrote
                if (error != 0)
                    fail(folder, error);
                return folder;
            }
            if (error == EINVAL || error == ELOOP || error == ENOTDIR)
                break;  // not a record we could have written: another save's, or not ours
            if (error != 0)
                fail(folder, error);
            if (recorded == fullPath)
                return folder;
            break;
        }
    }
    fail(base, EEXIST);
    return {};
}

// Keeps the copies made last, the one just made always among them, and `keep`.
void DropOldest(const std::string& folder, const std::string& stem, const std::string& keep)
{
    const auto backups = BackupsOf(folder, stem);
    bool dropped = false;
    for (std::size_t i = kBackupsKept; i < backups.size(); ++i) {
        if (backups[i].path != keep)
            dropped = unlink(backups[i].path.c_str()) == 0 || dropped;
    }
    if (dropped)
        SyncFolder(folder);
}

}  // namespace

std::string BackupsFolder()
{
    const std::string data = XdgFolder("XDG_DATA_HOME", ".local/share");
    return data.empty() ? data : data + "/lanternmoss/backups";
}

std::string BackupFolderName(const std::string& fullPath)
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
    return readable + "-" + hash;
}

namespace {

// Whether the copies in the folder may be listed: a folder of another's, or
// one others can write to, may hold copies planted to be restored.
bool IsOwnFolder(const std::string& folder)
{
    try {
        RequireOwnFolder(folder);
        return true;
    } catch (const IoFailure&) {
        return false;
    }
}

}  // namespace

std::optional<std::string> FindBackupFolder(const std::string& fullPath, const std::string& backupsFolder)
{
    if (backupsFolder.empty())
        return std::nullopt;
    RequireAnswering(backupsFolder);
    if (!IsOwnFolder(ParentOf(backupsFolder)) || !IsOwnFolder(backupsFolder))
        return std::nullopt;
    const std::string base = backupsFolder + "/" + BackupFolderName(fullPath);
    for (unsigned suffix = 1; suffix <= 100; ++suffix) {
        const std::string folder = suffix == 1 ? base : base + "-" + std::to_string(suffix);
        std::string recorded;
        const int error = ReadRecord(folder, recorded);
        if (error == 0 && recorded == fullPath)
            return IsOwnFolder(folder) ? std::optional(folder) : std::nullopt;
        struct stat info {};
        if (error == ENOENT && suffix == 1 && stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            return IsOwnFolder(folder) ? std::optional(folder) : std::nullopt;  // an older version's, without a record
        if (error == ENOENT && stat(folder.c_str(), &info) != 0)
            return std::nullopt;  // the names end here
    }
    return std::nullopt;
}

std::vector<std::string> ListBackups(const std::string& fullPath, const std::string& backupsFolder)
{
    std::vector<std::string> paths;
    if (const auto folder = FindBackupFolder(fullPath, backupsFolder)) {
        for (const Backup& backup : BackupsOf(*folder, BackupStem(fullPath)))
            paths.push_back(backup.path);
    }
    return paths;
}

std::optional<LocalTime> BackupMadeAt(const std::string& fullPath, const std::string& copyPath)
{
    const auto rank = ParseBackupName(copyPath.substr(copyPath.rfind('/') + 1), BackupStem(fullPath));
    if (!rank)
        return std::nullopt;
    const auto field = [&](std::size_t at, std::size_t width) { return std::stoi(rank->stamp.substr(at, width)); };
    return LocalTime{field(0, 4), field(4, 2), field(6, 2), field(9, 2), field(11, 2), field(13, 2)};
}

std::string BackUp(ExclusiveFile& save, const std::string& backupsFolder, std::time_t now, const std::string& keep)
{
    const std::string stem = BackupStem(save.fullPath());
    const std::string stamp = TimeStamp(now);
    const std::string folder = OpenBackupFolder(save.fullPath(), backupsFolder, CopyName(stem, 1, stamp));
    const auto existing = BackupsOf(folder, stem);
    const std::uint64_t last = existing.empty() ? 0 : existing.front().rank.number;
    std::string path = folder + "/" + CopyName(stem, last + 1, stamp);
    const auto fail = [&path](int error) { throw IoFailure::FromErrno(error, path); };
    if (last >= kLargestNumber)
        fail(EOVERFLOW);  // a copy numbered past it would be no copy of ours

    RemoveStaleStandIns(folder, "." + stem);  // what a killed copy left
    PendingFile copy(folder, "." + stem + ".partial");
    if (copy.error() != 0)
        fail(copy.error());
    if (const int error = CopySparse(save.descriptor(), copy.fd()); error != 0)
        fail(error);

    // The same bytes as the last copy: that copy keeps the save as it is.
    if (!existing.empty()) {
        const int newest = open(existing.front().path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
        const FdCloser closer(newest);
        if (newest >= 0 && SameContent(copy.fd(), newest))
            return existing.front().path;
    }

    // Numbered past what others put there meanwhile, never over a copy.
    const auto nameFor = [&](unsigned attempt) {
        const std::uint64_t number = last + 1 + attempt;
        return attempt < 1000 && number <= kLargestNumber ? folder + "/" + CopyName(stem, number, stamp)
                                                          : std::string();
    };
    if (const int error = copy.PublishDurably(folder, nameFor, path); error != 0)
        fail(error);
    SyncFolder(backupsFolder);  // the save's own folder may be new
    DropOldest(folder, stem, keep);
    return path;
}

}  // namespace savefile

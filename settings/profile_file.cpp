// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "settings/profile_file.h"

#include "fileio/user_folders.h"
#include "fileio/whole_file.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <strings.h>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace profile {

namespace {

// A settings file larger than this is not ours; it is neither read nor replaced.
constexpr std::size_t kLargestFile = 16 << 20;

// One line of the text: where it starts, its content, and its line ending.
struct Line {
    std::size_t start = 0;
    std::string_view content;
    std::string_view ending;
};

std::vector<Line> SplitLines(std::string_view text)
{
    std::vector<Line> lines;
    // A line ends at LF, at CR LF, or at a lone CR.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t contentEnd = std::min(text.find_first_of("\r\n", at), text.size());
        std::size_t next = contentEnd;
        if (next < text.size())
            next += text.substr(next, 2) == "\r\n" ? 2 : 1;
        lines.push_back({at, text.substr(at, contentEnd - at), text.substr(contentEnd, next - contentEnd)});
        at = next;
    }
    return lines;
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool IsKeyLine(std::string_view line, std::string_view key)
{
    const std::size_t equals = line.find('=');
    return equals != std::string_view::npos && SameName(Trimmed(line.substr(0, equals)), key);
}

// The section a header line opens, or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view line)
{
    line = Trimmed(line);
    const std::size_t close = line.find(']');
    if (!line.starts_with('[') || close == std::string_view::npos)
        return std::nullopt;
    return Trimmed(line.substr(1, close - 1));
}

// Where a key's line is, and where its section's last line that is not blank
// is; npos for what is not there.
struct Place {
    std::size_t sectionLast = std::string_view::npos;
    std::size_t keyLine = std::string_view::npos;
};

Place Find(const std::vector<Line>& lines, std::string_view section, std::string_view key)
{
    Place place;
    bool inSection = false;
    bool seenSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (const auto name = SectionName(lines[i].content)) {
            // Only the first section of the name counts.
            inSection = !seenSection && SameName(*name, section);
            if (inSection) {
                seenSection = true;
                place.sectionLast = i;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (!Trimmed(lines[i].content).empty())
            place.sectionLast = i;
        if (place.keyLine == std::string_view::npos && IsKeyLine(lines[i].content, key))
            place.keyLine = i;
    }
    return place;
}

// A UTF-8 byte order mark, which some editors put first: skipped on reading,
// kept on writing.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view WithoutMark(std::string_view text)
{
    return text.starts_with(kByteOrderMark) ? text.substr(kByteOrderMark.size()) : text;
}

bool IsQuote(char c)
{
    return c == '"' || c == '\'';
}

std::string StoredForm(std::string_view key, std::string_view value)
{
    const bool blankAtEnd = !value.empty() && Trimmed(value).size() != value.size();
    const bool quoted = value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front();
    std::string line(key);
    line += '=';
    if (blankAtEnd || quoted)
        line += '"' + std::string(value) + '"';
    else
        line += value;
    return line;
}

}  // namespace

std::optional<std::string> ReadValue(std::string_view text, std::string_view section, std::string_view key)
{
    const auto lines = SplitLines(WithoutMark(text));
    const Place place = Find(lines, section, key);
    if (place.keyLine == std::string_view::npos)
        return std::nullopt;
    const std::string_view line = lines[place.keyLine].content;
    std::string_view value = Trimmed(line.substr(line.find('=') + 1));
    if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

std::optional<std::string> WithValue(std::string_view text, std::string_view section, std::string_view key,
                                     std::string_view value)
{
    // A line cannot hold a line break, nor a C string a NUL: such a value
    // would read back as another one.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return std::nullopt;
    std::string out(text.substr(0, text.size() - WithoutMark(text).size()));
    text = WithoutMark(text);
    const auto lines = SplitLines(text);
    // New lines end as the file's first line does.
    const std::string_view ending = !lines.empty() && !lines.front().ending.empty() ? lines.front().ending : "\n";
    const std::string stored = StoredForm(key, value);
    const Place place = Find(lines, section, key);

    if (place.keyLine != std::string_view::npos) {
        const Line& line = lines[place.keyLine];
        out.append(text.substr(0, line.start)).append(stored);
        out.append(text.substr(line.start + line.content.size()));
    } else if (place.sectionLast != std::string_view::npos) {
        const Line& last = lines[place.sectionLast];
        const std::size_t after = last.start + last.content.size() + last.ending.size();
        out.append(text.substr(0, after));
        if (last.ending.empty())
            out.append(ending);
        out.append(stored).append(ending).append(text.substr(after));
    } else {
        out.append(text);
        if (!lines.empty() && lines.back().ending.empty())
            out.append(ending);
        out.append("[").append(section).append("]").append(ending).append(stored).append(ending);
    }
    return out;
}

namespace {

// Where a path's links lead, also to a file not made yet.
struct LinkWalk {
    std::string target;    // empty when the walk stopped
    std::string anothers;  // the link or file of another user's it stopped at
};

// Links are followed only where their owner could not be an attacker, as the
// kernel does in sticky folders: another user's link in a shared folder would
// have us rewrite a file of ours it points at, and another's file could
// choose the save we open and write. A loop or an unreadable link stops it too.
LinkWalk WalkLinks(std::string path)
{
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0)
            return errno == ENOENT ? LinkWalk{path, {}} : LinkWalk{};
        if (info.st_uid != geteuid() && info.st_uid != 0)
            return {{}, path};
        if (!S_ISLNK(info.st_mode))
            return {path, {}};
        char target[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
        if (length < 0)
            return {};
        const std::string named(target, static_cast<std::size_t>(length));
        path = named.starts_with('/') ? named : path.substr(0, path.rfind('/') + 1) + named;
    }
    return {};
}

// The file a path names, through every link; empty when the walk stopped.
std::string FinalTarget(const std::string& path)
{
    return WalkLinks(path).target;
}

}  // namespace

std::optional<std::string> AnothersOnTheWay(const std::string& path)
{
    std::string anothers = WalkLinks(path).anothers;
    return anothers.empty() ? std::nullopt : std::optional(std::move(anothers));
}

std::optional<std::string> ReadFile(const std::string& path)
{
    // Only a file of ours (or root's), reached through links no one else
    // could have put there.
    const std::string target = FinalTarget(path);
    if (target.empty())
        return std::nullopt;
    return savefile::ReadWholeFile(target, kLargestFile);
}

namespace {

// Whether the mode bits let us write the file; root is held to them too,
// so that a file made read-only stays as it is.
bool Writable(const std::string& path, const struct stat& info)
{
    if ((info.st_mode & 0222) == 0)
        return false;
    return geteuid() == 0 || access(path.c_str(), W_OK) == 0;
}

// The temporary files of writes to `name` in `folder`: ".NAME.XXXXXX".
bool IsTempName(std::string_view entry, std::string_view name)
{
    constexpr std::size_t kSuffix = 7;  // ".XXXXXX"
    if (entry.size() != 1 + name.size() + kSuffix || entry.front() != '.' || entry.substr(1, name.size()) != name
        || entry[1 + name.size()] != '.')
        return false;
    for (char c : entry.substr(entry.size() - 6)) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

}  // namespace

bool IsCutWriteOf(std::string_view leftover, std::string_view current, std::string_view section, std::string_view key)
{
    // A write's temporary file holds the file as it was with the key's line
    // set (or added, with its section), cut anywhere by a kill.
    const auto ours = SplitLines(WithoutMark(leftover));
    const auto theirs = SplitLines(WithoutMark(current));
    const std::string keyStart = std::string(key) + "=";
    const std::string header = "[" + std::string(section) + "]";
    bool keySet = false;
    bool sectionAdded = false;
    std::size_t next = 0;  // in the file as it is
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const std::string_view line = ours[i].content;
        if (next < theirs.size() && line == theirs[next].content) {
            ++next;
            continue;
        }
        if (!keySet && IsKeyLine(line, key)) {
            keySet = true;
            if (next < theirs.size() && IsKeyLine(theirs[next].content, key))
                ++next;
            continue;
        }
        if (!sectionAdded && next == theirs.size() && line == header) {
            sectionAdded = true;
            continue;
        }
        const bool cut = i + 1 == ours.size() && ours[i].ending.empty();
        return cut
            && ((next < theirs.size() && theirs[next].content.starts_with(line)) || keyStart.starts_with(line)
                || header.starts_with(line));
    }
    return true;
}

void RemoveLeftovers(const std::string& path, std::string_view current, std::string_view section,
                     std::string_view key)
{
    const std::string target = FinalTarget(path);
    if (target.empty() || !target.starts_with('/'))
        return;
    const std::string folder = target.substr(0, target.rfind('/'));
    const std::string name = target.substr(folder.size() + 1);
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = readdir(dir)) {
        if (!IsTempName(entry->d_name, name))
            continue;
        // Ours only: a plain file of this user's, which no write holds
        // locked and which holds a cut write of the file as it is now.
        const int fd = openat(dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info {};
        std::string bytes;
        const bool ours = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid()
            && info.st_nlink == 1 && static_cast<std::size_t>(info.st_size) <= kLargestFile
            && flock(fd, LOCK_EX | LOCK_NB) == 0 && savefile::ReadToEnd(fd, kLargestFile, bytes) == 0
            && IsCutWriteOf(bytes, current, section, key);
        // Removed by its name only while the name still names what was read.
        struct stat named {};
        if (ours && fstatat(dirfd(dir), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0
            && named.st_dev == info.st_dev && named.st_ino == info.st_ino)
            unlinkat(dirfd(dir), entry->d_name, 0);
        close(fd);
    }
    closedir(dir);
}

bool WriteFile(const std::string& path, std::string_view bytes)
{
    if (!path.starts_with('/'))
        return false;
    // A link, as a dotfile manager makes, is written through to its file,
    // also one that is not there yet.
    const std::string target = FinalTarget(path);
    if (target.empty())
        return false;
    const std::string folder = target.substr(0, target.rfind('/') + 1);
    savefile::MakeFolders(folder.substr(0, folder.size() - 1));  // a failure shows when the file is made
    struct stat existing {};
    const bool exists = stat(target.c_str(), &existing) == 0;
    if (exists
        && (!S_ISREG(existing.st_mode) || !Writable(target, existing)
            || (existing.st_uid != geteuid() && existing.st_uid != 0)))
        return false;

    std::string temp = folder + "." + target.substr(folder.size()) + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    flock(fd, LOCK_EX);  // not a leftover while this write holds it
    bool written = savefile::WriteWhole(fd, bytes) == 0 && (!exists || fchmod(fd, existing.st_mode & 07777) == 0)
        && fsync(fd) == 0;
    if (!written || rename(temp.c_str(), target.c_str()) != 0) {
        unlink(temp.c_str());
        close(fd);
        return false;
    }
    close(fd);
    savefile::SyncFolder(folder);
    return true;
}

}  // namespace profile

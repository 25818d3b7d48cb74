// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/profile_file.h"

#include "savefile/user_folders.h"
#include "savefile/whole_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <strings.h>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace profile {

namespace {

// A settings file larger than this is not ours; it is neither read nor replaced.
constexpr std::size_t kLargestFile = 16 << 20;

// One line of the text: where it starts, its content, and its line ending.
struct Line {
    // Content and ending are views into the split text, which must outlive them. Together the
    // lines cover the text without gaps, so start plus both lengths is where the next line begins.
    std::size_t start = 0;
    std::string_view content;
    std::string_view ending;
};

// "a=1\r\nb" gives "a=1" at 0 with ending "\r\n", then "b" at 5 with an empty ending. A final line
// break adds no empty line after it, and an empty text gives no lines.
std::vector<Line> SplitLines(std::string_view text)
{
    std::vector<Line> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::size_t contentEnd = end;
        // The bound keeps an empty line from looking back into the line before it.
        if (contentEnd > at && text[contentEnd - 1] == '\r')
            --contentEnd;
        const std::size_t next = end < text.size() ? end + 1 : end;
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

// Views need not end in a null, so the length is compared first and limits the comparison; it also
// keeps "Seed" from matching "SeedText".
bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The section a header line opens, or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view line)
{
    // "[ Main ] note" opens "Main": blanks inside the brackets and anything after the first ']'
    // are ignored.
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
        // A header is never searched for a key, even if it contains '='.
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
        // Blank lines are passed over so that a new key lands right after the section's last
        // entry, before the gap that separates it from the next section.
        if (!Trimmed(lines[i].content).empty())
            place.sectionLast = i;
        // The first line with the key wins. Reading and writing both go through here, so with
        // duplicates they act on the same line.
        const std::size_t equals = lines[i].content.find('=');
        if (place.keyLine == std::string_view::npos && equals != std::string_view::npos
            && SameName(Trimmed(lines[i].content.substr(0, equals)), key))
            place.keyLine = i;
    }
    return place;
}

bool IsQuote(char c)
{
    return c == '"' || c == '\'';
}

std::string StoredForm(std::string_view key, std::string_view value)
{
    // Cut at the first line break, as the rest would become lines of their own in the file.
    value = value.substr(0, std::min(value.find_first_of("\r\n"), value.size()));
    // The reader trims blanks and removes one pair of quotes, so values that would lose either get
    // an extra pair: 'a' is stored as "'a'" and reads back as 'a'.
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
    const auto lines = SplitLines(text);
    const Place place = Find(lines, section, key);
    if (place.keyLine == std::string_view::npos)
        return std::nullopt;
    const std::string_view line = lines[place.keyLine].content;
    // Everything after the first '=' belongs to the value: "k=b=c" gives "b=c". A key with nothing
    // after it gives an empty string, not the nothing of a missing key.
    std::string_view value = Trimmed(line.substr(line.find('=') + 1));
    if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

std::string WithValue(std::string_view text, std::string_view section, std::string_view key, std::string_view value)
{
    const auto lines = SplitLines(text);
    // New lines end as the file's first line does.
    const std::string_view ending = !lines.empty() && !lines.front().ending.empty() ? lines.front().ending : "\n";
    const std::string stored = StoredForm(key, value);
    const Place place = Find(lines, section, key);

    std::string out;
    if (place.keyLine != std::string_view::npos) {
        // Only the line's content is replaced; its own ending and all other bytes stay as they
        // were.
        const Line& line = lines[place.keyLine];
        out.append(text.substr(0, line.start)).append(stored);
        out.append(text.substr(line.start + line.content.size()));
    } else if (place.sectionLast != std::string_view::npos) {
        const Line& last = lines[place.sectionLast];
        const std::size_t after = last.start + last.content.size() + last.ending.size();
        out.append(text.substr(0, after));
        // The section's last line may end the file without a line break; without this the new key
        // would be joined to it.
        if (last.ending.empty())
            out.append(ending);
        out.append(stored).append(ending).append(text.substr(after));
    } else {
        out.append(text);
        if (!text.empty() && text.back() != '\n')
            out.append(ending);
        out.append("[").append(section).append("]").append(ending).append(stored).append(ending);
    }
    return out;
}

std::optional<std::string> ReadFile(const std::string& path)
{
    return savefile::ReadWholeFile(path, kLargestFile);
}

bool WriteFile(const std::string& path, std::string_view bytes)
{
    // An absolute path also guarantees that the search for the last '/' below finds one:
    // "/a/b.INI" splits into "/a/" and "b.INI".
    if (!path.starts_with('/'))
        return false;
    std::string target = path;
    // Renaming onto a link would replace the link itself, so its target is written instead. If the
    // path cannot be resolved, as for a new file, it is used as given.
    if (char resolved[PATH_MAX]; realpath(path.c_str(), resolved))
        target = resolved;  // a link to the file, as a dotfile manager makes
    const std::string folder = target.substr(0, target.rfind('/') + 1);
    savefile::MakeFolders(folder.substr(0, folder.size() - 1));  // a failure shows when the file is made
    struct stat existing {};
    const bool exists = stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
        return false;

    // The temporary file sits in the target's own folder because rename cannot move a file across
    // file systems.
    std::string temp = folder + "." + target.substr(folder.size()) + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // The bytes reach the disk before the rename, so a crash should leave the old file or the
    // whole new one. A replaced file passes on its permissions; a new one keeps the owner-only
    // mode of mkostemp.
    bool written = savefile::WriteWhole(fd, bytes) == 0 && (!exists || fchmod(fd, existing.st_mode & 07777) == 0) && fsync(fd) == 0;
    // close stands first so that it runs even after an earlier failure; swapped, the descriptor
    // would leak.
    written = close(fd) == 0 && written;
    if (!written || rename(temp.c_str(), target.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    // The new file is already in place, so the result no longer depends on this step.
    savefile::SyncFolder(folder);
    return true;
}

}  // namespace profile

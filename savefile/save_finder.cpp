// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "savefile/save_finder.h"

#include "savefile/fd_closer.h"
#include "savefile/launcher_files.h"
#include "savefile/user_folders.h"
#include "savefile/whole_file.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <strings.h>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace savefile {

namespace {

using Clock = std::chrono::steady_clock;

// How far below drive_c a Save folder may sit.
constexpr int kDeepestFolder = 6;

// A folder that may be a Wine prefix, and who made it.
struct Candidate {
    std::string launcher;  // "Steam", "Lutris", ...
    std::string name;      // the prefix's own name: its folder, or Steam's app id
    // Absolute, since CandidateList::Add drops anything else. Nothing checks here that it is a
    // prefix or even exists; OpenDriveC finds that out later.
    std::string path;
};

// Trailing slashes go first, so "/home/u/Games/doom/" gives "doom" and not an empty name. A path
// without a slash comes back whole, because npos + 1 is 0; "/" gives an empty name.
std::string BaseName(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path.substr(path.rfind('/') + 1);
}

bool SameName(const char* name, const char* other)
{
    return strcasecmp(name, other) == 0;
}

// The names of the entries in a folder, links to folders included; nothing
// when it cannot be read.
std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir)) {
        if (std::string_view(entry->d_name) != "." && std::string_view(entry->d_name) != "..")
            names.emplace_back(entry->d_name);
    }
    closedir(dir);
    // readdir has no fixed order. Sorting keeps the candidates' order the same from run to run,
    // and that order decides which launcher's label a shared prefix gets.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> FilesEndingIn(const std::string& folder, std::string_view suffix)
{
    std::vector<std::string> paths;
    for (const std::string& name : Entries(folder)) {
        // Strictly longer, so a file named just ".yml" is not taken.
        if (name.size() > suffix.size() && name.ends_with(suffix))
            paths.push_back(folder + "/" + name);
    }
    return paths;
}

class CandidateList {
public:
    explicit CandidateList(std::string home) : m_home(std::move(home)) {}

    // One named prefix; a path from a launcher's file may start with "~/".
    void Add(const std::string& launcher, std::string path, std::string name = {})
    {
        // Only the tilde is cut, its slash stays: with the home "/home/u", "~/Games/x" becomes
        // "/home/u/Games/x".
        if (path.starts_with("~/"))
            path = m_home + path.substr(1);
        if (!path.starts_with('/'))
            return;
        // Must come before the path is moved from below.
        if (name.empty())
            name = BaseName(path);
        m_list.push_back({launcher, std::move(name), std::move(path)});
    }
    // Every folder in a folder of prefixes.
    void AddEach(const std::string& launcher, const std::string& folder)
    {
        // Plain files come along too; they fall out in OpenDriveC, which opens folders only.
        for (const std::string& name : Entries(Home(folder)))
            Add(launcher, Home(folder) + "/" + name, name);
    }
    std::string Home(const std::string& relative) const { return m_home + "/" + relative; }

    // Empties the list, so it is the last call made on it.
    std::vector<Candidate> Take() { return std::move(m_list); }

private:
    std::string m_home;
    std::vector<Candidate> m_list;
};

void AddSteam(CandidateList& list)
{
    std::vector<std::string> libraries;
    // The real folder first: ~/.steam/steam is mostly a link to it.
    for (const char* root : {".local/share/Steam", ".steam/steam", ".var/app/com.valvesoftware.Steam/.local/share/Steam"}) {
        // Each root counts as a library itself, even when its libraryfolders.vdf cannot be read. A
        // library listed twice does no harm: FindSaves walks each drive_c once.
        libraries.push_back(list.Home(root));
        if (auto vdf = ReadWholeFile(list.Home(root) + "/steamapps/libraryfolders.vdf", kLargestLauncherFile)) {
            for (std::string& library : SteamLibraryPaths(*vdf))
                libraries.push_back(std::move(library));
        }
    }
    for (const std::string& library : libraries) {
        const std::string compatdata = library + "/steamapps/compatdata";
        // The app id is passed as the name because each of these paths ends in "pfx", which would
        // tell no two games apart.
        for (const std::string& app : Entries(compatdata))
            list.Add("Steam", compatdata + "/" + app + "/pfx", app);
    }
}

// The order matters twice: a prefix reached by several ways is labelled by the first of them, and
// when time runs out it is the later entries that go unsearched. So the prefix the user chose
// comes first.
std::vector<Candidate> Candidates(const FinderOptions& options)
{
    CandidateList list(options.home);
    if (!options.winePrefix.empty())
        list.Add("Wine", options.winePrefix);
    list.Add("Wine", list.Home(".wine"));
    list.AddEach("Wine", ".local/share/wineprefixes");

    AddSteam(list);

    // This also lists Games/Heroic, the parent of the prefixes added further down; without a
    // drive_c of its own it is skipped.
    list.AddEach("Lutris", "Games");
    for (const std::string& file : FilesEndingIn(list.Home(".config/lutris/games"), ".yml")) {
        if (const auto text = ReadWholeFile(file, kLargestLauncherFile); text) {
            // No name is given, so the label shows the prefix's folder name.
            if (auto prefix = LutrisPrefix(*text))
                list.Add("Lutris", *prefix);
        }
    }

    list.AddEach("Heroic", "Games/Heroic/Prefixes");
    for (const char* config : {".config/heroic/GamesConfig", ".var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig"}) {
        for (const std::string& file : FilesEndingIn(list.Home(config), ".json")) {
            if (const auto text = ReadWholeFile(file, kLargestLauncherFile); text) {
                for (const std::string& prefix : HeroicPrefixes(*text))
                    list.Add("Heroic", prefix);
            }
        }
    }

    list.AddEach("Bottles", ".local/share/bottles/bottles");
    list.AddEach("Bottles", ".var/app/com.usebottles.bottles/data/bottles/bottles");
    list.AddEach("PortProton", "PortProton/data/prefixes");
    list.AddEach("PortProton", ".local/share/PortProton/data/prefixes");
    list.AddEach("PlayOnLinux", ".PlayOnLinux/wineprefix");
    return list.Take();
}

// Walks one prefix's drive_c without following a link, collecting saves.
class DriveWalker {
public:
    // Keeps a reference to the caller's list, which must outlive the walker; the saves of all
    // prefixes gather in it.
    DriveWalker(Clock::time_point deadline, std::vector<FoundSave>& found) : m_deadline(deadline), m_found(found)
    {
    }

    // `fd` is an open folder; it is closed here.
    void Walk(int fd, const std::string& path, int depth, const Candidate& prefix, const std::string& parentName)
    {
        // On success the stream owns the descriptor and closedir closes it; only on failure must
        // it be closed by hand.
        DIR* dir = fdopendir(fd);
        if (!dir) {
            close(fd);
            return;
        }
        const bool isSave = depth > 0 && SameName(BaseName(path).c_str(), "save");
        std::vector<std::string> folders;
        while (const dirent* entry = readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            unsigned char type = entry->d_type;
            // Some file systems do not report the type while listing, so it is asked for, without
            // following links.
            if (type == DT_UNKNOWN) {
                struct stat info {};
                if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                // DT_LNK stands here for anything that is neither folder nor regular file; both
                // branches below pass it over.
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_LNK;
            }
            // drive_c is depth 0, so a Save folder at depth 6 is still entered and its files
            // looked at, but nothing beneath it is.
            if (type == DT_DIR && depth < kDeepestFolder)
                folders.emplace_back(name);
            else if (type == DT_REG && isSave && SameName(entry->d_name, "game00.sav"))
                AddSave(dirfd(dir), path, entry->d_name, prefix, parentName);
        }
        for (const std::string& name : folders) {
            // Tested before each subfolder, so once time is up every level of the recursion stops
            // at its next one. Saves already found are kept.
            if (Clock::now() > m_deadline)
                break;
            // Opened relative to the folder just listed; O_NOFOLLOW makes this fail if the entry
            // has meanwhile become a link, which keeps the walk inside the prefix.
            const int child = openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // The child learns the name of the folder above it, which for a Save folder is the
            // game's. For drive_c/Game/Save the last call gets "Game"; for drive_c/Save it gets
            // nothing, so that "drive_c" is never shown as a game.
            if (child >= 0)
                Walk(child, path + "/" + name, depth + 1, prefix, depth == 0 ? std::string() : BaseName(path));
        }
        closedir(dir);
    }

private:
    void AddSave(int folderFd, const std::string& folder, const char* name, const Candidate& prefix,
                 const std::string& gameFolder)
    {
        struct stat info {};
        if (fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            return;
        std::string label = prefix.launcher + " " + prefix.name;
        if (!gameFolder.empty())
            label += ": " + gameFolder;
        // Nanoseconds since the epoch in one number: 2 s and 5 ns give 2000000005. Saves written
        // within the same second thus still sort properly.
        m_found.push_back({folder + "/" + name, std::move(label),
                           std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec});
    }

    Clock::time_point m_deadline;
    std::vector<FoundSave>& m_found;
};

// drive_c of a prefix, or of Proton's pfx inside it; -1 when there is none.
int OpenDriveC(const std::string& prefix, std::string& drivePath)
{
    // The plain form goes first, so a path that already ends in pfx works too. Unlike the folders
    // below it, drive_c itself may be a link. The caller owns the descriptor, and drivePath means
    // something only when one is returned.
    for (const char* inside : {"/drive_c", "/pfx/drive_c"}) {
        drivePath = prefix + inside;
        const int fd = open(drivePath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
            return fd;
    }
    return -1;
}

// Makes every label unique by numbering the second and later of a kind.
void NumberLabels(std::vector<FoundSave>& found)
{
    std::map<std::string, int> uses;
    for (FoundSave& save : found) {
        // Counted under the label as it was before numbering: three saves labelled "Wine games"
        // end as "Wine games", "Wine games (2)" and "Wine games (3)".
        const int use = ++uses[save.label];
        if (use > 1)
            save.label += " (" + std::to_string(use) + ")";
    }
}

}  // namespace

FinderOptions FinderOptionsFromEnvironment()
{
    FinderOptions options;
    options.home = HomeFolder();
    // An empty or relative value is ignored, and the home folder's usual places are searched all
    // the same.
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix == '/')
        options.winePrefix = prefix;
    return options;
}

std::vector<FoundSave> FindSaves(const FinderOptions& options)
{
    std::vector<FoundSave> found;
    if (options.home.empty() && options.winePrefix.empty())
        return found;
    // Set before the candidates are gathered, so reading the launchers' files uses up part of the
    // budget.
    const Clock::time_point deadline = Clock::now() + options.budget;
    std::set<std::pair<dev_t, ino_t>> drives;
    DriveWalker walker(deadline, found);
    for (const Candidate& prefix : Candidates(options)) {
        if (Clock::now() > deadline)
            break;
        std::string drivePath;
        const int fd = OpenDriveC(prefix.path, drivePath);
        struct stat info {};
        if (fd < 0)
            continue;
        // Device and inode identify the opened folder itself, so links and differently spelled
        // paths to one drive_c count as the same.
        if (fstat(fd, &info) != 0 || !drives.emplace(info.st_dev, info.st_ino).second) {
            close(fd);  // the same prefix, reached again through another launcher's folder
            continue;
        }
        // Walk closes the descriptor from here on.
        walker.Walk(fd, drivePath, 0, prefix, {});
    }
    // Newest first; equal times fall back to the path, so the order does not depend on which
    // launcher came first.
    std::sort(found.begin(), found.end(), [](const FoundSave& a, const FoundSave& b) {
        return a.modified != b.modified ? a.modified > b.modified : a.path < b.path;
    });
    // After the sort, so that the newest save of a kind keeps the label without a number.
    NumberLabels(found);
    return found;
}

}  // namespace savefile

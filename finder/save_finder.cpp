// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "finder/save_finder.h"

#include "fileio/user_folders.h"
#include "fileio/whole_file.h"
#include "finder/launcher_files.h"

#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <utility>

#include <dirent.h>

namespace finder {

namespace {

// How far below an install folder a Save folder may sit.
constexpr int kDeepestInInstallFolder = 3;

// Finds saves by gathering likely folders from launcher files and fixed places under the home
// folder, then walking them. FindSaves makes a Search, whose Run first lets the readers fill the
// lists of install folders, named prefixes and shortcut names, because the later walks draw on
// them. m_walk hands its saves to a callback that reports them through onFound and stores them in
// m_found, which Run sorts and labels at the end. The walk and the launcher reading share one
// budget, and listing folders and reading files stop once it is spent.
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

// The name of the prefix an install folder lies in, if it lies in one.
std::string PrefixNameOf(const std::string& installFolder)
{
    // The added slash lets a folder that is itself drive_c match as well. For
    // "/x/2000/pfx/drive_c/Game" the part before the match is "/x/2000/pfx", and without "/pfx" it
    // ends in 2000.
    const std::size_t drive = (installFolder + "/").find("/drive_c/");
    if (drive == std::string::npos || drive == 0)
        return {};
    std::string prefix = installFolder.substr(0, drive);
    if (prefix.ends_with("/pfx"))
        prefix.resize(prefix.size() - 4);  // Proton's prefix is inside its folder
    return BaseName(prefix);
}

// One search, meant for a single Run, which moves the results out. It keeps a reference to the
// options, so they must outlive it.
class Search {
public:
    explicit Search(const FinderOptions& options)
        : m_options(options), m_budget(options.now, options.budget, options.stop),
          m_walk(m_budget, [this](FoundSave save) {
              // The caller sees the save as soon as it is found, before sorting and before
              // repeated labels get their numbers.
              if (m_options.onFound)
                  m_options.onFound(save);
              m_found.push_back(std::move(save));
          })
    {
    }

    std::vector<FoundSave> Run()
    {
        // Most likely first: the games' own folders, then the default
        // prefixes, then every other prefix.
        const bool hasHome = !m_options.home.empty();
        // Without a home folder, Home() would yield paths directly under "/", so only the prefix
        // from the options is walked then.
        if (hasHome) {
            ReadHeroicInstalledLists();
            ReadLutrisGameFiles();
            ReadSteamShortcuts();
            // Starts after all three readers are done, so the install folders are complete and the
            // vector does not grow during the loop.
            for (const WalkRoot& folder : m_installFolders)
                m_walk.Walk(folder);
        }
        if (!m_options.winePrefix.empty())
            WalkPrefix("Wine", m_options.winePrefix, BaseName(m_options.winePrefix));
        if (hasHome)
            WalkOtherPrefixes();

        // Sorting has to come before labelling: among saves with the same label the newest keeps
        // it plain and older ones get (2), (3) and so on.
        SortNewestFirst(m_found);
        DistinctLabels labels;
        for (FoundSave& save : m_found)
            labels.Apply(save);
        // m_found is a member, so a plain return would copy it.
        return std::move(m_found);
    }

private:
    void WalkOtherPrefixes()
    {
        WalkPrefix("Wine", Home(".wine"), ".wine");
        // These were collected by ReadLutrisGameFiles, which Run calls before any walk.
        for (const auto& [launcher, prefix] : m_namedPrefixes)
            WalkPrefix(launcher, prefix, BaseName(prefix));
        WalkHeroicGameConfigurations();
        WalkSteam();
        WalkEachPrefixIn("Lutris", Home("Games"));
        WalkEachPrefixIn("Heroic", Home("Games/Heroic/Prefixes"));
        WalkEachPrefixIn("Wine", Home(".local/share/wineprefixes"));
        WalkEachPrefixIn("Bottles", Home(".local/share/bottles/bottles"));
        WalkEachPrefixIn("Bottles", Home(".var/app/com.usebottles.bottles/data/bottles/bottles"));
        WalkEachPrefixIn("PortProton", Home("PortProton/data/prefixes"));
        WalkEachPrefixIn("PortProton", Home(".local/share/PortProton/data/prefixes"));
        WalkEachPrefixIn("PlayOnLinux", Home(".PlayOnLinux/wineprefix"));
    }

    std::string Home(const std::string& relative) const { return m_options.home + "/" + relative; }

    // A path from a launcher's file: absolute, or from the home folder
    // with "~/"; empty for any other.
    std::string Expand(const std::string& path) const
    {
        // Dropping only the tilde keeps the slash, so "~/Games" becomes the home folder followed
        // by "/Games".
        if (path.starts_with("~/"))
            return m_options.home + path.substr(1);
        return path.starts_with('/') ? path : std::string();
    }

    // Up to kMostPerRoot names in a folder that `wanted` takes, in the
    // order the folder lists them; links are taken too.
    template <typename Wanted>
    std::vector<std::string> Names(const std::string& folder, Wanted wanted) const
    {
        std::vector<std::string> names;
        if (m_budget.Spent())
            return names;
        DIR* dir = opendir(folder.c_str());
        // A launcher that is not installed has no such folder, which simply gives an empty list.
        if (!dir)
            return names;
        int read = 0;
        while (names.size() < kMostPerRoot) {
            // Counts entries read, not names taken, so a huge folder in which little is wanted
            // still stops when the budget runs out. The names taken so far are returned.
            if (++read % kNamesPerBudgetCheck == 0 && m_budget.Spent())
                break;
            const dirent* entry = readdir(dir);
            if (!entry)
                break;
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && wanted(name))
                names.push_back(name);
        }
        closedir(dir);
        return names;
    }

    // The text of each launcher file in a folder whose name ends in
    // `suffix`, one at a time.
    template <typename Use>
    void ForEachFileIn(const std::string& folder, std::string_view suffix, Use use) const
    {
        // The size test passes over a file named just like the suffix, such as ".yml". The names
        // are collected first, so the folder is closed again before use runs, which may itself
        // start a walk.
        const auto names = Names(folder, [suffix](const std::string& name) {
            return name.size() > suffix.size() && name.ends_with(suffix);
        });
        for (const std::string& name : names)
            ReadLauncherFile(folder + "/" + name, use);
    }

    template <typename Use>
    void ReadLauncherFile(const std::string& path, Use use) const
    {
        if (m_budget.Spent())
            return;
        // A file that is missing, too large or unreadable is skipped without a word. The view
        // handed to use ends with this call, so use must copy what it keeps.
        if (const auto text = savefile::ReadWholeFile(path, kLargestLauncherFile))
            use(std::string_view(*text));
    }

    void AddInstallFolder(const std::string& launcher, const std::string& folder, const std::string& gameName = {},
                          bool savesAtRoot = false)
    {
        // Expand and FolderOf give an empty string for paths they cannot use, so callers may pass
        // their results on unchecked.
        if (!folder.empty())
            m_installFolders.push_back(
                {folder, launcher, PrefixNameOf(folder), kDeepestInInstallFolder, false, gameName, savesAtRoot});
    }

    // The real folder first: ~/.steam/steam is mostly a link to it.
    static constexpr std::array kSteamRoots{".local/share/Steam", ".steam/steam",
                                            ".var/app/com.valvesoftware.Steam/.local/share/Steam"};

    // Games added to Steam by hand: their names, for the prefixes Proton
    // makes them, and their folders, searched as install folders are. A
    // save may lie right beside such a game's program.
    void ReadSteamShortcuts()
    {
        for (const char* root : kSteamRoots) {
            const std::string userdata = Home(root) + "/userdata";
            // Takes every entry as a possible user; one without a shortcuts file yields nothing.
            for (const std::string& user : Names(userdata, [](const std::string&) { return true; })) {
                ReadLauncherFile(userdata + "/" + user + "/config/shortcuts.vdf", [&](std::string_view vdf) {
                    for (const SteamShortcut& shortcut : SteamShortcuts(vdf)) {
                        // The id is stored as decimal text, the form WalkSteam looks up by folder
                        // name. emplace keeps the first name if an id turns up again.
                        m_shortcutNames.emplace(std::to_string(shortcut.appId), shortcut.name);
                        // Only the program's own folder is marked for saves at its root; the start
                        // folder below is added without that.
                        if (const std::string exe = Expand(shortcut.exe); !exe.empty())
                            AddInstallFolder("Steam", FolderOf(exe), shortcut.name, true);
                        AddInstallFolder("Steam", Expand(shortcut.startDir), shortcut.name);
                    }
                });
            }
        }
    }

    void ReadHeroicInstalledLists()
    {
        for (const char* config : {".config/heroic", ".var/app/com.heroicgameslauncher.hgl/config/heroic"}) {
            for (const char* list : {"/gog_store/installed.json", "/legendaryConfig/legendary/installed.json"}) {
                ReadLauncherFile(Home(config) + list, [this](std::string_view json) {
                    // The key is matched at any depth, so both lists can go through the same code
                    // although each comes from a different store.
                    for (const std::string& folder : JsonStringsOf(json, "install_path", kMostPerRoot))
                        AddInstallFolder("Heroic", Expand(folder));
                });
            }
        }
    }

    void ReadLutrisGameFiles()
    {
        // 0.5.13 and later keep them with its data; earlier ones with its
        // configuration; the Flatpak in its own folder.
        for (const char* games : {".local/share/lutris/games", ".config/lutris/games",
                                  ".var/app/net.lutris.Lutris/data/lutris/games"}) {
            ForEachFileIn(Home(games), ".yml", [this](std::string_view yml) {
                const LutrisGame game = ReadLutrisGame(yml);
                if (const std::string exe = Expand(game.exe); !exe.empty())
                    AddInstallFolder("Lutris", FolderOf(exe));
                AddInstallFolder("Lutris", Expand(game.workingDir));
                // Only remembered here, not walked, so that the install folders get their turn
                // before the prefixes.
                if (const std::string prefix = Expand(game.prefix); !prefix.empty())
                    m_namedPrefixes.emplace_back("Lutris", prefix);
            });
        }
    }

    void WalkHeroicGameConfigurations()
    {
        for (const char* config : {".config/heroic/GamesConfig",
                                   ".var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig"}) {
            ForEachFileIn(Home(config), ".json", [this](std::string_view json) {
                for (const std::string& prefix : JsonStringsOf(json, "winePrefix", kMostPerRoot)) {
                    // Walked at once rather than collected, because this runs when the install
                    // folders have already been walked.
                    if (const std::string path = Expand(prefix); !path.empty())
                        WalkPrefix("Heroic", path, BaseName(path));
                }
            });
        }
    }

    void WalkSteam()
    {
        for (const char* root : kSteamRoots) {
            const std::string steam = Home(root);
            // The root is itself a library, so its prefixes are searched even when the library
            // list is missing or unreadable.
            std::vector<std::string> libraries{steam};
            ReadLauncherFile(steam + "/steamapps/libraryfolders.vdf", [&](std::string_view vdf) {
                for (std::string& library : SteamLibraryPaths(vdf, kMostPerRoot))
                    libraries.push_back(std::move(library));
            });
            for (const std::string& library : libraries) {
                const std::string compatdata = library + "/steamapps/compatdata";
                for (const std::string& app : Names(compatdata, [](const std::string&) { return true; })) {
                    const auto shortcut = m_shortcutNames.find(app);
                    // For a game added by hand the label shows its name; for other apps the
                    // folder's name, the app id, has to do.
                    WalkPrefix("Steam", compatdata + "/" + app, shortcut != m_shortcutNames.end() ? shortcut->second : app);
                }
            }
        }
    }

    void WalkEachPrefixIn(const std::string& launcher, const std::string& folder)
    {
        // No entry is tested for being a prefix; WalkPrefix just tries the places where its
        // drive_c would be.
        for (const std::string& name : Names(folder, [](const std::string&) { return true; }))
            WalkPrefix(launcher, folder + "/" + name, name);
    }

    // A prefix's drive_c, or that of Proton's pfx inside it.
    void WalkPrefix(const std::string& launcher, const std::string& prefix, const std::string& name)
    {
        // Both places are tried for each prefix, so callers need not know which layout it has: for
        // compatdata/2000 the second one fits.
        for (const char* inside : {"/drive_c", "/pfx/drive_c"})
            m_walk.Walk({prefix + inside, launcher, name});
    }

    const FinderOptions& m_options;
    // Must stay declared before m_walk, whose constructor is given it; members are initialised in
    // the order they are declared.
    SearchBudget m_budget;
    SaveWalk m_walk;
    std::vector<WalkRoot> m_installFolders;
    std::vector<std::pair<std::string, std::string>> m_namedPrefixes;  // launcher, prefix
    std::map<std::string, std::string> m_shortcutNames;  // by the app id Proton names the prefix with
    std::vector<FoundSave> m_found;
};

}  // namespace

FinderOptions FinderOptionsFromEnvironment()
{
    FinderOptions options;
    options.home = savefile::HomeFolder();
    // An unset, empty or relative WINEPREFIX leaves winePrefix empty, and Run then skips that
    // walk.
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix == '/')
        options.winePrefix = prefix;
    return options;
}

std::vector<FoundSave> FindSaves(const FinderOptions& options)
{
    // With neither a home folder nor a prefix there is nowhere to look.
    if (options.home.empty() && options.winePrefix.empty())
        return {};
    return Search(options).Run();
}

}  // namespace finder

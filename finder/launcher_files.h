// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Where game launchers write down their Wine prefixes and their games'
// install folders. Each reader takes a file's text and returns what it could
// find; text it cannot make sense of is skipped, never fatal.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace finder {

// Launcher files larger than this are not read.
inline constexpr std::size_t kLargestLauncherFile = 1 << 20;

// Steam's steamapps/libraryfolders.vdf: the "path" of every library, the
// first `most` of them.
std::vector<std::string> SteamLibraryPaths(std::string_view vdf,
                                           std::size_t most = std::numeric_limits<std::size_t>::max());

// A game added to Steam by hand, from userdata/<user>/config/shortcuts.vdf.
// Proton names its prefix by the app id.
struct SteamShortcut {
    std::uint32_t appId = 0;
    std::string name;
    std::string exe;       // the game's program, without the quotes Steam adds
    std::string startDir;  // the folder it starts in, likewise
};
std::vector<SteamShortcut> SteamShortcuts(std::string_view vdf);

// What a Lutris game file (games/*.yml) says in its `game:` block; empty
// strings for what it does not say.
struct LutrisGame {
    std::string prefix;
    std::string exe;
    std::string workingDir;
};
LutrisGame ReadLutrisGame(std::string_view yml);

// Every non-empty string value of `key` in a JSON text, at any depth: a
// Heroic game configuration's "winePrefix", or the "install_path" of each
// game in Heroic's installed lists.
std::vector<std::string> JsonStringsOf(std::string_view json, std::string_view key,
                                       std::size_t most = std::numeric_limits<std::size_t>::max());

}  // namespace finder

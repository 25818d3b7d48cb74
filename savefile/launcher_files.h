// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Where game launchers write down their Wine prefixes. Each reader takes a
// file's text and returns what it could find; text it cannot make sense of
// is skipped, never fatal.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace savefile {

// Steam's steamapps/libraryfolders.vdf: the "path" of every library.
std::vector<std::string> SteamLibraryPaths(std::string_view vdf);

// A Lutris game file (~/.config/lutris/games/*.yml): the game's `prefix:`.
std::optional<std::string> LutrisPrefix(std::string_view yml);

// A Heroic game configuration (GamesConfig/*.json): every "winePrefix".
std::vector<std::string> HeroicPrefixes(std::string_view json);

// Launcher files larger than this are not read.
inline constexpr std::size_t kLargestLauncherFile = 1 << 20;

}  // namespace savefile

// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Finds the saves that sit in the Wine prefixes of the launchers Linux
// players use: plain Wine, Steam's Proton, Lutris, Heroic, Bottles,
// PortProton and PlayOnLinux.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace savefile {

struct FoundSave {
    std::string path;  // the save file, in its Save folder
    // Tells the prefixes apart, e.g. "Steam 2000: Diablo" for the Diablo
    // folder in Proton's prefix of app 2000. No two saves share one.
    std::string label;
    std::int64_t modified = 0;  // nanoseconds since the epoch
};

struct FinderOptions {
    std::string home;
    std::string winePrefix;  // $WINEPREFIX; empty for none
    // A slow or huge disk is given up on after this long.
    std::chrono::steady_clock::duration budget = std::chrono::milliseconds(500);
};

// The options for the user running the program.
FinderOptions FinderOptionsFromEnvironment();

// Every Game00.sav (any letter case) in a folder named Save (any letter
// case) at most six folders below a prefix's drive_c, newest first. Symbolic
// links inside drive_c are never followed, and folders that cannot be read
// are skipped. Each prefix is walked once, however many launchers name it.
std::vector<FoundSave> FindSaves(const FinderOptions& options);

}  // namespace savefile

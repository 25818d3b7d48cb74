// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Finds the saves that sit in the Wine prefixes and install folders of the
// launchers Linux players use: plain Wine, Steam's Proton, Lutris, Heroic,
// Bottles, PortProton and PlayOnLinux.

#include "finder/found_save.h"
#include "finder/save_walk.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace finder {

// At most this many launcher files and prefixes are looked at in one
// launcher's folder, and this many libraries of one Steam.
inline constexpr std::size_t kMostPerRoot = 2000;

struct FinderOptions {
    std::string home;
    std::string winePrefix;  // $WINEPREFIX; empty for none
    // A slow or huge disk is given up on after this long, launcher files
    // read included.
    Clock::duration budget = std::chrono::seconds(5);
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
    const std::atomic<bool>* stop = nullptr;  // ends the search early once set
    // Each save as it is found, its label not yet told apart from others'.
    std::function<void(const FoundSave&)> onFound;
};

// The options for the user running the program.
FinderOptions FinderOptionsFromEnvironment();

// Every Game00.sav (any letter case) in a folder named Save (any letter
// case), or right beside the program of a game added to Steam by hand: at
// most three folders below each install folder a launcher names,
// then at most six below drive_c in $WINEPREFIX, ~/.wine and the prefixes
// of each launcher, leaving out drive_c/windows. Links inside are never
// followed, folders that cannot be read are skipped, and each folder and
// save is taken once, however many launchers name it. Newest first, labels
// told apart.
std::vector<FoundSave> FindSaves(const FinderOptions& options);

}  // namespace finder

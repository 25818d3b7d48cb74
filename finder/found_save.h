// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A save the finder found, and how the saves found are ordered and told
// apart.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace finder {

struct FoundSave {
    std::string path;  // the save file, in its Save folder
    // What tells it apart for a person: the game folder, then the launcher
    // and the prefix, e.g. "Diablo — Steam 2000".
    std::string label;
    std::int64_t modified = 0;  // nanoseconds since the epoch
};

// "Diablo — Steam 2000"; without a game folder "Steam 2000"; without a
// prefix "Diablo — Heroic".
std::string SaveLabel(const std::string& gameFolder, const std::string& launcher, const std::string& prefix);

// Newest first; saves of the same age by path.
void SortNewestFirst(std::vector<FoundSave>& saves);

// Numbers the second and later of a label: "Diablo — Wine .wine (2)".
class DistinctLabels {
public:
    void Apply(FoundSave& save);

private:
    std::set<std::string> m_given;
};

}  // namespace finder

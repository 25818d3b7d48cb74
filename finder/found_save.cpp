// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "finder/found_save.h"

#include <algorithm>

namespace finder {

// Builds the label a save is shown under, puts saves in order and makes repeated labels distinct,
// numbering them in the order Apply is called.
std::string SaveLabel(const std::string& gameFolder, const std::string& launcher, const std::string& prefix)
{
    const std::string where = prefix.empty() ? launcher : launcher + " " + prefix;
    return gameFolder.empty() ? where : gameFolder + " \u2014 " + where;
}

void SortNewestFirst(std::vector<FoundSave>& saves)
{
    std::sort(saves.begin(), saves.end(), [](const FoundSave& a, const FoundSave& b) {
        return a.modified != b.modified ? a.modified > b.modified : a.path < b.path;
    });
}

void DistinctLabels::Apply(FoundSave& save)
{
    std::string label = save.label;
    // Tries numbers until a label is free: with "A" and "A (2)" already given, another "A" becomes
    // "A (3)".
    for (int number = 2; m_given.contains(label); ++number)
        label = save.label + " (" + std::to_string(number) + ")";
    m_given.insert(label);
    save.label = std::move(label);
}

}  // namespace finder

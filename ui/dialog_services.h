// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "savefile/save_finder.h"

#include <QString>

#include <functional>
#include <vector>

class HelpRequest;
class Prompts;
class SeedGenerator;
class SettingsStore;

// What the windows use from the application around them.
struct DialogServices {
    Prompts& prompts;
    HelpRequest& help;
    SettingsStore& settings;
    SeedGenerator& generator;
    QString title;  // the application title
    // The saves in the players' Wine prefixes, for the chooser.
    std::function<std::vector<savefile::FoundSave>()> findSaves;
    // Opens a folder in the desktop's file manager; false when it cannot.
    std::function<bool(const QString& folder)> showFolder;
};

// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ui/save_look.h"

#include <QString>

#include <chrono>
#include <functional>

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
    // The look for saves in the players' Wine prefixes, for the chooser.
    SaveLook findSaves;
    // Opens a folder in the desktop's file manager; false when it cannot.
    std::function<bool(const QString& folder)> showFolder;
    // How long the chooser waits for the look before it opens.
    std::chrono::milliseconds findSavesWait{200};
};

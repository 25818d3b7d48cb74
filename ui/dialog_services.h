// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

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
};

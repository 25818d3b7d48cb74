// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// The names the program takes from its own file name, so that a renamed copy
// keeps a settings file of its own.
struct AppNames {
    QString baseName;          // file name without folder and extension
    QString title;             // captions message boxes that have none of their own
    QString helpFilePath;      // program path with ".HLP" in place of its extension
    QString settingsFileName;  // base name followed by ".INI"
};

AppNames WorkOutAppNames(const QString& programPath);

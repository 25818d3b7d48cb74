// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the program is asked on its command line: --help, --version, the
// save to open in place of the remembered one, or a save to show or reset
// from a script, with no window.

#include <QString>
#include <QStringList>

#include <optional>

enum class ScriptCommand { None, Show, Reset, Backups, Restore };

struct CommandLine {
    bool exit = false;  // answered without a window
    int exitStatus = 0;
    QString savePath;  // absolute, as given; empty for the remembered one
    QString output;    // for standard output
    QString errors;    // for standard error
    bool showBackups = false;  // --show-backups: the window, then its backups list
    // --show, --reset, --backups or --restore [SAVE]: run with no window at all.
    ScriptCommand script = ScriptCommand::None;
    int backupNumber = 0;             // --restore N: 1 the newest
    std::optional<QString> seedText;  // --seed, as typed
    bool randomSeed = false;          // --random
    std::optional<QString> name;      // --name
};

// `arguments` start with the program's path. Before the application object
// has taken Qt's own options (-platform, ...) out of them, those are not yet
// known to be wrong: unless `final`, a command line whose only unknown
// options are Qt's is left to be run and parsed again.
CommandLine ParseCommandLine(const QStringList& arguments, const QString& version, bool final);

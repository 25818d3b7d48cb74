// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the program is asked on its command line: --help, --version, or the
// save to open in place of the remembered one.

#include <QString>
#include <QStringList>

struct CommandLine {
    bool exit = false;  // answered without a window
    int exitStatus = 0;
    QString savePath;  // absolute; empty for the remembered one
    QString output;    // for standard output
    QString errors;    // for standard error
};

// `arguments` start with the program's path. Before the application object
// has taken Qt's own options (-platform, ...) out of them, those are not yet
// known to be wrong: unless `final`, a command line whose only unknown
// options are Qt's is left to be run and parsed again.
CommandLine ParseCommandLine(const QStringList& arguments, const QString& version, bool final);

// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// --show and --reset: the window's Reload and Reset for a script, with no
// display. The same validity test, in-use check, backup, journal and sync,
// and the same bytes written; the window's messages go to standard error.

#include "app/command_line.h"

// Runs the command line's script command. Returns the exit status: 0 done,
// 1 the save could not be opened, read or written, or is not a save, 2 a
// seed or name the window's fields would refuse.
int RunScriptCommand(const CommandLine& line);

// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// --show, --reset, --backups and --restore: the window's Reload and Reset,
// and the backups window's list and Restore, for a script, with no display.
// The same validity test, in-use check, backup, journal and sync, and the
// same bytes written; the window's messages go to standard error.

#include "app/command_line.h"

// Runs the command line's script command. Returns the exit status: 0 done,
// 1 the save could not be opened, read or written, or is not a save, or the
// output could not be written, 2 a seed or name the fields would refuse.
int RunScriptCommand(const CommandLine& line);

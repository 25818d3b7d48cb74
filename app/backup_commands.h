// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// --backups and --restore: the backups window's list and Restore, for a
// script. Each returns the exit status: 0 done, 1 a failure (said on
// standard error).

#include <string>

class ConsoleHost;

// One line a copy, newest first: its number (1 the newest), when it was
// made (local time, YYYY-MM-DD HH:MM:SS), its name and its seed, separated
// by tabs; "-" for the name and seed of a copy that is no save. No copies,
// no lines.
int PrintBackups(const std::string& path);

// Puts copy `number` back over the save, as the window's Restore does once
// the user said Yes: backed up first, all or nothing, only while the game
// does not hold the save.
int RestoreNumberedBackup(const std::string& path, int number, ConsoleHost& host);

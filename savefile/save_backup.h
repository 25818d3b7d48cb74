// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A copy of the save before every Reset, kept in the user's data folder, one
// folder per save. Restoring one is copying it back over the save.

#include <ctime>
#include <string>
#include <vector>

namespace savefile {

class ExclusiveFile;

inline constexpr std::size_t kBackupsKept = 20;

// $XDG_DATA_HOME/lanternmoss/backups, or ~/.local/share/lanternmoss/backups.
std::string BackupsFolder();

// The folder that keeps the backups of the save at `fullPath`: a name a
// person can read (the Wine prefix's and the game folder's names) and a
// short hash of the full path, so that two saves never share one.
std::string BackupFolderFor(const std::string& fullPath, const std::string& backupsFolder);

// The paths of the save's backups, newest first.
std::vector<std::string> ListBackups(const std::string& fullPath, const std::string& backupsFolder);

// Copies the open save, whole, into its backup folder as
// <name>-YYYYMMDD-HHMMSS.sav in local time (-2, -3, ... when that name is
// taken), syncs it, and drops the oldest copies beyond the newest 20.
// Returns the copy's path. Throws IoFailure naming the copy's path when it
// cannot be made; then no partial copy is left behind.
std::string BackUp(ExclusiveFile& save, const std::string& backupsFolder, std::time_t now);

}  // namespace savefile

// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A copy of the save before every Reset, kept in the user's data folder, one
// folder per save. Restoring one is copying it back over the save.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace savefile {

class ExclusiveFile;

inline constexpr std::size_t kBackupsKept = 20;

// What is said of a save that has none.
inline constexpr std::string_view kNoBackupsYet = "No backups of this save yet.";

// The file in each backup folder that names the save it keeps copies of.
inline constexpr const char* kSavePathRecord = "save-path.txt";

// $XDG_DATA_HOME/lanternmoss/backups, or ~/.local/share/lanternmoss/backups.
std::string BackupsFolder();

// The name a save's backup folder starts from: a name a person can read (the
// Wine prefix's and the game folder's names) and a short hash of the full
// path. Should that folder keep another save's copies, "-2", "-3", ... follow.
std::string BackupFolderName(const std::string& fullPath);

// The folder that keeps the backups of the save at `fullPath`: the one whose
// record names that path. Nothing while there is none, or it cannot be read.
std::optional<std::string> FindBackupFolder(const std::string& fullPath, const std::string& backupsFolder);

// The paths of the save's backups, newest first.
std::vector<std::string> ListBackups(const std::string& fullPath, const std::string& backupsFolder);

// When a copy of the save at `fullPath` was made, in local time, as its name
// says; nothing for a name that is not one of its copies'.
struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
std::optional<LocalTime> BackupMadeAt(const std::string& fullPath, const std::string& copyPath);

// Copies the open save, whole, into its backup folder as
// <name>-<number>-YYYYMMDD-HHMMSS.sav, the number one more than the last
// copy's and the time local, syncs it, and drops the copies beyond the 20
// made last, `keep` excepted. A save whose bytes equal the last copy's is
// not copied again. Returns the path of the copy that holds the save now.
// Throws IoFailure naming the copy when it cannot be made; then no partial
// copy is left.
std::string BackUp(ExclusiveFile& save, const std::string& backupsFolder, std::time_t now,
                   const std::string& keep = {});

}  // namespace savefile

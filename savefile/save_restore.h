// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Backups seen as saves, and put back over the save they were made of.

#include "savefile/save_file.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace savefile {

// %1 is the copy's full path.
inline constexpr std::string_view kCopyIsNotASave = "%1 is not a save. Nothing was restored.";

// What a copy holds, read as the window reads a save.
struct CopySummary {
    enum class Kind { Save, NotASave, Unreadable };
    Kind kind = Kind::Unreadable;
    std::string name;        // as ReadCharacterName gives it
    std::uint32_t seed = 0;  // bytes past the copy's end count as zeros
};
CopySummary SummarizeCopy(const std::string& copyPath);

enum class RestoreOutcome { Stopped, Restored };

// Makes the save at `path` byte for byte the copy at `copyPath`, with its
// length, owner, group and mode kept. The save must be free, as for every
// operation; the copy must be a save. The save as it was is backed up first,
// and a journal makes the write all or nothing, even across a crash, as for
// a Reset. Says why when it stops; throws IoFailure naming the copy when it
// cannot be read, or the file that failed.
RestoreOutcome RestoreBackup(const std::string& path, const std::string& copyPath, SaveFileHost& host);

}  // namespace savefile

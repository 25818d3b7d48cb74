// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The four operations through which the window touches the save file. Each
// opens the file, works at the fixed offsets and closes it again before it
// returns. An input/output failure throws savefile::IoFailure.

#include "format/reset_values.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace savefile {

inline constexpr std::string_view kCouldNotOpen = "Couldn't open file!";
inline constexpr std::string_view kDoesNotExist = "That file does not exist.";
inline constexpr std::string_view kCouldNotReadName = "Couldn't read name!";
inline constexpr std::string_view kCouldNotReadSeed = "Couldn't read seed!";
// What is said of a file that can be read but holds no save.
inline constexpr std::string_view kCurrentFileInvalid = "Current file is invalid.";
// %1 is the save's full path.
inline constexpr std::string_view kResetInterrupted =
    "The last Reset of %1 was interrupted. The save has been put back as it was before it.";
inline constexpr std::string_view kRestoreInterrupted =
    "The last restore of a backup over %1 was interrupted. The save has been put back as it was before it.";

// What the operations need from the window that runs them.
class SaveFileHost {
public:
    virtual ~SaveFileHost() = default;
    // A message box with one OK button and no icon, modal over the window.
    // No caption means the application title.
    virtual void ShowMessage(std::string_view text, const std::optional<std::string>& caption) = 0;
    // Takes the current seed and name from the window's controls, or nothing
    // when the window refused what was typed (it has said why).
    virtual std::optional<ResetValues> TakeResetValues() = 0;
};

enum class ReadOutcome { Absent, Unopened, Read };
enum class ResetOutcome { Stopped, Written };

struct NameRead {
    ReadOutcome outcome = ReadOutcome::Absent;
    std::string name;
    bool whole = false;  // the whole field was read, not only its start
};

bool IsValidSaveFile(const std::string& path, SaveFileHost& host);
NameRead ReadCharacterName(const std::string& path, SaveFileHost& host);
// On Read, the bytes that could be read have replaced the seed's low bytes;
// `whole`, when given, says whether all four were.
ReadOutcome ReadDungeonSeed(const std::string& path, std::uint32_t& seed, SaveFileHost& host,
                            bool* whole = nullptr);
// Writes both reset markers, the seed and the name, into a file that still
// holds a save's signature, and syncs them. A backup of the whole file is
// made first; when it cannot be, nothing is written. A journal kept meanwhile makes
// it all or nothing, even across a crash: on an input/output failure the
// file is put back as it was before it throws, and a Reset cut short is
// undone when the file is next opened.
ResetOutcome ApplyReset(const std::string& path, SaveFileHost& host);

}  // namespace savefile

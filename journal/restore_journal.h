// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A rollback journal for one restore of a backup over a save: the save's
// bytes before and the copy's bytes, whole, with the save's identity. It is
// written and synced before the save is touched, and removed once the save
// is synced. A journal still there when the save is next opened is weighed
// against what the save holds now: only a save that is, byte by byte, partly
// the old one and partly the copy is one our restore left cut short, and only
// that is put back as it was. A save someone wrote since is never touched.

#include "fileio/file_identity.h"
#include "fileio/io_failure.h"
#include "journal/journal_file.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace savefile {

class ExclusiveFile;

// The largest save, and copy, a restore takes on: the journal holds both.
inline constexpr std::size_t kLargestRestoredSave = 16 * 1024 * 1024;

struct RestoreRecord {
    FileIdentity identity;
    std::vector<std::uint8_t> before;  // the save as it was
    std::vector<std::uint8_t> after;   // the copy it is given
};

std::vector<std::uint8_t> EncodeRestoreJournal(const RestoreRecord& record);
JournalCheck DecodeRestoreJournal(std::span<const std::uint8_t> bytes, RestoreRecord& record);

SaveState CompareWithRestoreJournal(ExclusiveFile& file, const RestoreRecord& record);

// Writes the old bytes back and restores the length, then syncs; tries every
// step even when one fails. Returns the first failure, if any.
std::optional<IoFailure> PutBackBeforeRestore(ExclusiveFile& file, const RestoreRecord& record) noexcept;

JournalFile WriteRestoreJournal(const std::string& folder, const RestoreRecord& record);

template <typename Record>
struct JournalKind;
extern const JournalKind<RestoreRecord> kRestoreJournal;

// As PlayBackJournal, for the journals of restores.
bool PlayBackRestoreJournal(ExclusiveFile& file);

}  // namespace savefile

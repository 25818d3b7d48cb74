// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "savefile/io_failure.h"

// A rollback journal for one Reset. Before the save is touched, the bytes a
// Reset will overwrite and the save's length go into a small file in the
// user's state folder, synced. The save is then written and synced, and the
// journal removed. A journal still there when the save is next opened means
// the Reset was cut short: playing it back puts the save back as it was.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <sys/types.h>

namespace savefile {

class ExclusiveFile;

// The bytes one written range held before a Reset; only those that lay
// inside the file, so at most the range's width.
struct KeptRange {
    std::uint64_t offset = 0;
    std::uint8_t count = 0;
    std::array<std::uint8_t, 16> bytes{};
};

struct JournalRecord {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t pathHash = 0;  // of the save's full path
    std::uint64_t length = 0;    // the save's length before the Reset
    std::array<KeptRange, 4> ranges{};
};

// The journal's size on disk, checksum included.
inline constexpr std::size_t kJournalSize = 144;

std::array<std::uint8_t, kJournalSize> EncodeJournal(const JournalRecord& record);
// Nothing when the bytes are not a whole journal: torn, or not ours.
std::optional<JournalRecord> DecodeJournal(const std::uint8_t* bytes, std::size_t size);

std::uint64_t HashPath(const std::string& fullPath);

// $XDG_STATE_HOME/lanternmoss, or ~/.local/state/lanternmoss.
std::string JournalFolder();

// The journal of one save file, named after its device and inode.
class ResetJournal {
public:
    ResetJournal(std::string folder, dev_t device, ino_t inode);

    const std::string& path() const { return m_path; }

    // Writes the journal and syncs it and its folder. Throws IoFailure with
    // the journal's path; then no journal is left.
    void Write(const JournalRecord& record);
    // Removes the journal and syncs its folder. Throws IoFailure with the
    // journal's path; the journal may then still be there.
    void Remove();
    // Whether a journal file is there, torn or whole.
    bool Exists() const;
    // The journal's record; nothing when there is none or it is torn.
    std::optional<JournalRecord> Read() const;

private:
    std::string m_folder;
    std::string m_path;
};

// Reads the bytes of the four ranges a Reset writes and the save's length.
JournalRecord KeepOriginal(ExclusiveFile& file);
// Writes every kept range back and restores the length, then syncs; tries
// every step even when one fails. Returns the first failure, if any.
std::optional<IoFailure> RestoreOriginal(ExclusiveFile& file, const JournalRecord& record) noexcept;

// If the save has a journal left by an interrupted Reset, puts the save back
// as it was and removes the journal. Returns whether it did; a torn journal
// (the save was never touched) is removed silently. Throws IoFailure with the
// save's path when the save cannot be put back; the journal then stays.
bool PlayBackJournal(ExclusiveFile& file);

}  // namespace savefile

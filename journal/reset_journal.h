// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A rollback journal for one Reset. Before the save is touched, a small file
// in the user's state folder records, for each range the Reset writes, the
// bytes before and the bytes it will write, and the save's length before and
// after; it is synced. The save is then written and synced, and the journal
// removed. A journal still there when the save is next opened is weighed
// against what the save holds now: only a save that is partly as before and
// partly as after, range by range, is one our Reset left cut short, and only
// that is put back. A save someone wrote since is never touched.

#include "fileio/file_identity.h"
#include "fileio/io_failure.h"
#include "format/reset_values.h"
#include "journal/journal_file.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace savefile {

class ExclusiveFile;

// One range a Reset writes: what it held, and what the Reset writes there.
struct JournalRange {
    std::uint64_t offset = 0;
    std::uint8_t width = 0;
    std::uint8_t countBefore = 0;  // how many of its bytes lay inside the file before
    std::array<std::uint8_t, 16> before{};
    std::array<std::uint8_t, 16> after{};
    // A journal of the first format kept no seed or name the Reset wrote:
    // whatever the range holds, if not its old bytes, may be them.
    bool afterKnown = true;
};

struct JournalRecord {
    FileIdentity identity;
    std::uint64_t lengthBefore = 0;
    std::uint64_t lengthAfter = 0;
    std::array<JournalRange, 4> ranges{};
};

// The journal's size on disk, checksum included.
inline constexpr std::size_t kJournalSize = 224;

std::array<std::uint8_t, kJournalSize> EncodeJournal(const JournalRecord& record);

// Also reads the first format (version 1, 144 bytes): the save's device,
// inode, full path's hash and length, and each range's old bytes. Its
// save is the one with that inode and real path.
JournalCheck DecodeJournal(std::span<const std::uint8_t> bytes, JournalRecord& record);

// Describes the Reset about to write `values` into the open save.
JournalRecord RecordReset(ExclusiveFile& file, const ResetValues& values);

// What the save holds now, weighed against the Reset's ranges and length.
// Where the bytes written are not known, a save cannot be found as after:
// one whose judged ranges each hold their bytes from before or after is
// taken as cut short.
SaveState CompareWithJournal(ExclusiveFile& file, const JournalRecord& record);

// Writes every range's old bytes back and restores the length, then syncs;
// tries every step even when one fails. Returns the first failure, if any.
std::optional<IoFailure> RestoreOriginal(ExclusiveFile& file, const JournalRecord& record) noexcept;

// Writes the journal of one Reset under way (see JournalFile::Write).
JournalFile WriteResetJournal(const std::string& folder, const JournalRecord& record);

template <typename Record>
struct JournalKind;
extern const JournalKind<JournalRecord> kResetJournal;

// Looks through the journal folder for the open save's journal and settles
// it by what the save holds: a Reset cut short is put back; a save as before,
// as after or written since is left as it is. Its journal is then removed, as
// are torn and forged journals, and the journals of a save that another file
// has replaced. Returns whether the save was put back. Throws IoFailure
// naming a journal (or the folder) that cannot be read, or the save when it
// cannot be put back; the journal then stays for the next opening.
bool PlayBackJournal(ExclusiveFile& file);

}  // namespace savefile

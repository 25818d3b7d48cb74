// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "savefile/save_restore.h"

#include "backups/save_backup.h"
#include "fileio/io_failure.h"
#include "fileio/whole_file.h"
#include "format/layout.h"
#include "journal/journal_playback.h"
#include "journal/restore_journal.h"
#include "savefile/save_opening.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <span>
#include <vector>

namespace savefile {

namespace {

// The part of the field that lies inside the bytes.
std::span<const std::uint8_t> Field(std::span<const std::uint8_t> bytes, const ByteRange& range)
{
    // Beyond the end, the subtraction below would wrap and subspan has no valid start. A field of
    // width 4 at offset 10 in 12 bytes gives the 2 bytes that are there.
    if (range.offset >= bytes.size())
        return {};
    return bytes.subspan(range.offset, std::min<std::size_t>(range.width, bytes.size() - range.offset));
}

// The copy's bytes; none for a copy too large to be a save.
std::vector<std::uint8_t> ReadCopy(const std::string& copyPath)
{
    std::string text;
    const int error = ReadWholeFile(copyPath, kLargestRestoredSave, text);
    if (error == EFBIG)
        return {};
    if (error != 0)
        throw IoFailure::FromErrno(error, copyPath);
    return {text.begin(), text.end()};
}

// The size is checked before the buffer is allocated, and the buffer is then cut to the count
// ReadAt returns, so zero filler is not taken for save data.
std::vector<std::uint8_t> ReadWholeSave(ExclusiveFile& file)
{
    const std::uint64_t size = file.Size();
    if (size > kLargestRestoredSave)
        throw IoFailure(FailureCause::InvalidFile, file.fullPath());  // no save is this large
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    bytes.resize(file.ReadAt(0, bytes));
    return bytes;
}

}  // namespace

CopySummary SummarizeCopy(const std::string& copyPath)
{
    std::string text;
    const int error = ReadWholeFile(copyPath, kLargestRestoredSave, text);
    CopySummary summary;
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    // EFBIG goes on to become NotASave below; any other error leaves the summary Unreadable.
    if (error != 0 && error != EFBIG)
        return summary;
    summary.kind = CopySummary::Kind::NotASave;
    if (error == EFBIG || !StartsWithSignature(bytes))
        return summary;
    summary.kind = CopySummary::Kind::Save;
    summary.name = DecodeName(Field(bytes, kCharacterName));
    // Starts as zeros, so a copy that ends inside the seed fills just the leading bytes.
    std::array<std::uint8_t, 4> seed{};
    std::ranges::copy(Field(bytes, kDungeonSeed), seed.begin());
    summary.seed = DecodeSeed(seed);
    return summary;
}

RestoreOutcome RestoreBackup(const std::string& path, const std::string& copyPath, SaveFileHost& host)
{
    if (!PathExists(path)) {
        host.ShowMessage(kDoesNotExist, std::nullopt);
        return RestoreOutcome::Stopped;
    }
    auto file = OpenSave(path, host);
    if (!file)
        return RestoreOutcome::Stopped;

    // Held in memory from here on, whatever becomes of the backup folder.
    RestoreRecord record;
    record.after = ReadCopy(copyPath);
    // A copy that is too large arrives here empty and is refused as well, before a backup or a
    // journal is made.
    if (!StartsWithSignature(record.after)) {
        host.ShowMessage(WithPath(kCopyIsNotASave, copyPath), std::nullopt);
        file->Close();
        return RestoreOutcome::Stopped;
    }

    // The save as it is now can be had back: a restore can be undone.
    try {
        BackUp(*file, BackupsFolder(), std::time(nullptr), copyPath);
    } catch (const IoFailure& failure) {
        throw failure.During(FailedStep::Backup, file->fullPath(), BackupsFolder());
    }

    // Taken from the open descriptor, not the path, so the record describes the very file about to
    // be written.
    record.identity = IdentityOf(file->descriptor());
    record.before = ReadWholeSave(*file);
    // Nothing to write, so no journal is needed; the backup above has been made all the same.
    if (record.before == record.after) {
        file->Close();
        return RestoreOutcome::Restored;
    }
    JournalFile journal = [&] {  // fails before the save is touched
        try {
            return WriteRestoreJournal(JournalFolder(), record);
        } catch (const IoFailure& failure) {
            throw failure.During(FailedStep::RestoreJournal, file->fullPath(), JournalFolder());
        }
    }();
    try {
        file->WriteAt(0, record.after);
        // Writing from 0 leaves the tail of a longer save: 80 bytes over 100 still make 100, so
        // the file is then cut to 80.
        if (file->Size() != record.after.size())
            file->Resize(record.after.size());
        file->Sync();
        // Comes after Sync, because without the journal a write that a crash cut short could no
        // longer be undone.
        journal.Remove();
    } catch (const IoFailure&) {
        // A failed journal removal lands here too. Once RollBack returns, the caller gets the
        // original failure.
        RollBack(*file, record, journal, kRestoreJournal);
        throw;
    }
    file->Close();
    return RestoreOutcome::Restored;
}

}  // namespace savefile

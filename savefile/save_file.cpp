// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "savefile/save_file.h"

#include "backups/save_backup.h"
#include "fileio/exclusive_file.h"
#include "fileio/io_failure.h"
#include "format/layout.h"
#include "journal/journal_playback.h"
#include "journal/reset_journal.h"
#include "savefile/save_opening.h"

#include <array>
#include <ctime>

namespace savefile {

namespace {

void WriteReset(ExclusiveFile& file, const ResetValues& values)
{
    file.WriteAt(kFirstResetMarker.offset, std::array<std::uint8_t, kFirstResetMarker.width>{});
    file.WriteAt(kSecondResetMarker.offset, EncodeSeed(kSecondResetMarkerValue));
    file.WriteAt(kDungeonSeed.offset, EncodeSeed(values.seed));
    file.WriteAt(kCharacterName.offset, EncodeName(values.name));
}

}  // namespace

bool IsValidSaveFile(const std::string& path, SaveFileHost& host)
{
    if (!PathExists(path))  // the empty path included
        return false;
    auto file = OpenSave(path, host);
    if (!file)
        return false;
    const bool valid = HasSaveSignature(*file);
    file->Close();
    return valid;
}

NameRead ReadCharacterName(const std::string& path, SaveFileHost& host)
{
    if (!PathExists(path))
        return {ReadOutcome::Absent, {}};
    auto file = OpenSave(path, host);
    if (!file)
        return {ReadOutcome::Unopened, {}};
    std::array<std::uint8_t, kCharacterName.width> field{};
    const std::size_t got = file->ReadAt(kCharacterName.offset, field);
    if (got < field.size())
        host.ShowMessage(kCouldNotReadName, std::nullopt);
    file->Close();
    return {ReadOutcome::Read, DecodeName(std::span(field).first(got)), got == field.size()};
}

ReadOutcome ReadDungeonSeed(const std::string& path, std::uint32_t& seed, SaveFileHost& host, bool* whole)
{
    if (!PathExists(path))
        return ReadOutcome::Absent;
    auto file = OpenSave(path, host);
    if (!file)
        return ReadOutcome::Unopened;
    // A short read replaces only the low bytes it got, in file order.
    auto bytes = EncodeSeed(seed);
    const std::size_t got = file->ReadAt(kDungeonSeed.offset, bytes);
    if (got < bytes.size())
        host.ShowMessage(kCouldNotReadSeed, std::nullopt);
    file->Close();
    seed = DecodeSeed(bytes);
    if (whole)
        *whole = got == bytes.size();
    return ReadOutcome::Read;
}

ResetOutcome ApplyReset(const std::string& path, SaveFileHost& host)
{
    if (!PathExists(path)) {
        host.ShowMessage(kDoesNotExist, std::nullopt);
        return ResetOutcome::Stopped;
    }
    auto file = OpenSave(path, host);
    if (!file)
        return ResetOutcome::Stopped;
    // The path may name another file than the one the caller tested: write
    // only into a save, tested through the very descriptor we write through.
    if (!HasSaveSignature(*file)) {
        file->Close();
        return ResetOutcome::Stopped;
    }

    // Taken only now, so that a missing or busy file is reported before any
    // complaint about the values. A refused value writes nothing.
    const auto values = host.TakeResetValues();
    if (!values) {
        file->Close();
        return ResetOutcome::Stopped;
    }

    // A copy of the bytes about to change, made while the file is ours; a
    // copy that cannot be made stops the Reset before anything is written.
    try {
        BackUp(*file, BackupsFolder(), std::time(nullptr));
    } catch (const IoFailure& failure) {
        throw failure.During(FailedStep::Backup, file->fullPath(), BackupsFolder());
    }

    const JournalRecord record = RecordReset(*file, *values);
    JournalFile journal = [&] {  // fails before the save is touched
        try {
            return WriteResetJournal(JournalFolder(), record);
        } catch (const IoFailure& failure) {
            throw failure.During(FailedStep::ResetJournal, file->fullPath(), JournalFolder());
        }
    }();
    try {
        WriteReset(*file, *values);
        file->Sync();
        journal.Remove();
    } catch (const IoFailure&) {
        RollBack(*file, record, journal, kResetJournal);
        throw;
    }
    file->Close();
    return ResetOutcome::Written;
}

}  // namespace savefile

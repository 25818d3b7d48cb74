// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "journal/restore_journal.h"

#include "fileio/crc32.h"
#include "fileio/exclusive_file.h"
#include "journal/journal_playback.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace savefile {

namespace {

// "LMRSTOR" and the format's version.
constexpr std::array<std::uint8_t, 7> kMagic{'L', 'M', 'R', 'S', 'T', 'O', 'R'};
constexpr std::uint8_t kVersion = 1;
constexpr std::string_view kJournalSuffix = ".restore";
// Magic and version, identity, the two lengths; then both files, then the checksum.
constexpr std::size_t kHeaderSize = 8 + 8 + 8 + 4 + 8 + 8 + 8;
// With both files at their 16 MiB limit this comes to 52 + 33554432 + 4 = 33554488 bytes.
constexpr std::size_t kLargestJournal = kHeaderSize + 2 * kLargestRestoredSave + 4;

// Appends the low `width` bytes of the value, lowest first: 0x0102 at width 4 becomes 02 01 00 00.
// The width must stay at 8 or below, as a shift by 64 bits is undefined.
void Put(std::vector<std::uint8_t>& out, std::uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Moves the caller's pointer past what it read, so the fields must be read in the order Put wrote
// them. It checks no bounds: the caller makes sure beforehand that the bytes are there.
std::uint64_t Get(const std::uint8_t*& at, int width)
{
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= std::uint64_t{*at++} << (8 * i);
    return value;
}

// Whether the byte at `index` of the save now is one the restore could have
// left there: the old one, the copy's, or, past the old end, a zero where the
// file grew but its data never reached the disk.
bool OneOrOther(const RestoreRecord& record, std::size_t index, std::uint8_t now)
{
    // With 3 old bytes and 5 from the copy, index 4 may hold a zero or the copy's byte; with the
    // sizes swapped, only the old byte passes there.
    const bool before = index < record.before.size() ? now == record.before[index] : now == 0;
    const bool after = index < record.after.size() && now == record.after[index];
    return before || after;
}

}  // namespace

std::vector<std::uint8_t> EncodeRestoreJournal(const RestoreRecord& record)
{
    std::vector<std::uint8_t> bytes(kMagic.begin(), kMagic.end());
    bytes.reserve(kHeaderSize + record.before.size() + record.after.size() + 4);
    Put(bytes, kVersion, 1);
    Put(bytes, record.identity.inode, 8);
    Put(bytes, static_cast<std::uint64_t>(record.identity.birthSeconds), 8);
    Put(bytes, record.identity.birthNanoseconds, 4);
    Put(bytes, record.identity.realPathHash, 8);
    Put(bytes, record.before.size(), 8);
    Put(bytes, record.after.size(), 8);
    bytes.insert(bytes.end(), record.before.begin(), record.before.end());
    bytes.insert(bytes.end(), record.after.begin(), record.after.end());
    // The checksum is computed before Put appends it, so it covers the header and both files but
    // not itself.
    Put(bytes, Crc32(bytes.data(), bytes.size()), 4);
    return bytes;
}

// Fills the record's identity before the checksum is verified, so a record is to be used only when
// the answer is Whole.
JournalCheck DecodeRestoreJournal(std::span<const std::uint8_t> bytes, RestoreRecord& record)
{
    // Asking for more than the magic's 7 bytes also makes sure that the version byte read next
    // exists.
    const bool ourMagic = bytes.size() > kMagic.size() && std::equal(kMagic.begin(), kMagic.end(), bytes.begin());
    if (!ourMagic)
        return JournalCheck::NotOurs;
    // The version is judged before the size and checksum, because the layout after this byte is
    // known for version 1 alone.
    if (bytes[kMagic.size()] != kVersion)
        return JournalCheck::OtherVersion;
    if (bytes.size() < kHeaderSize + 4)
        return JournalCheck::Torn;
    const std::uint8_t* at = bytes.data() + kMagic.size() + 1;
    record.identity.inode = Get(at, 8);
    record.identity.birthSeconds = static_cast<std::int64_t>(Get(at, 8));
    record.identity.birthNanoseconds = static_cast<std::uint32_t>(Get(at, 4));
    record.identity.realPathHash = Get(at, 8);
    const std::uint64_t lengthBefore = Get(at, 8);
    const std::uint64_t lengthAfter = Get(at, 8);
    // Each length is bounded before the sum is taken; otherwise two huge lengths could wrap round
    // to a matching size. Lengths 10 and 20 need exactly 52 + 30 + 4 = 86 bytes.
    if (lengthBefore > kLargestRestoredSave || lengthAfter > kLargestRestoredSave
        || bytes.size() != kHeaderSize + lengthBefore + lengthAfter + 4)
        return JournalCheck::Torn;
    const std::size_t checksumAt = bytes.size() - 4;
    const std::uint8_t* checksum = bytes.data() + checksumAt;
    if (Get(checksum, 4) != Crc32(bytes.data(), checksumAt))
        return JournalCheck::Torn;
    // Reading the checksum moved its own pointer, so `at` still stands at the first byte after the
    // header.
    record.before.assign(at, at + lengthBefore);
    record.after.assign(at + lengthBefore, at + lengthBefore + lengthAfter);
    // A restore that changes nothing writes no journal.
    return record.before != record.after ? JournalCheck::Whole : JournalCheck::Forged;
}

SaveState CompareWithRestoreJournal(ExclusiveFile& file, const RestoreRecord& record)
{
    const std::uint64_t length = file.Size();
    const std::size_t shorter = std::min(record.before.size(), record.after.size());
    const std::size_t longer = std::max(record.before.size(), record.after.size());
    // A restore cut short leaves a length between the two: for 100 old bytes and a copy of 140, a
    // save of 120 is compared further, while 99 or 141 is not ours.
    if (length < shorter || length > longer)
        return SaveState::WrittenSince;
    std::vector<std::uint8_t> now(static_cast<std::size_t>(length));
    if (file.ReadAt(0, now) != now.size())
        return SaveState::WrittenSince;  // it shrank while read
    // Both whole matches must come before the byte loop, since an untouched or fully restored save
    // would pass it too and be taken as cut short.
    if (now == record.before)
        return SaveState::AsBefore;
    if (now == record.after)
        return SaveState::AsAfter;
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (!OneOrOther(record, i, now[i]))
            return SaveState::WrittenSince;
    }
    return SaveState::CutShort;
}

std::optional<IoFailure> PutBackBeforeRestore(ExclusiveFile& file, const RestoreRecord& record) noexcept
{
    EveryStep steps;
    steps.Run([&] { file.WriteAt(0, record.before); });
    // Where the copy was longer, the old bytes cover just the front: 100 written over 140 leave 40
    // to cut off. The sync comes last so that it takes in both the bytes and the length.
    steps.Run([&] {
        if (file.Size() != record.before.size())
            file.Resize(record.before.size());
    });
    steps.Run([&] { file.Sync(); });
    return steps.firstFailure();
}

JournalFile WriteRestoreJournal(const std::string& folder, const RestoreRecord& record)
{
    return JournalFile::Write(folder, record.identity, kJournalSuffix, EncodeRestoreJournal(record));
}

// Constant initialisation makes the table ready before dynamic initialisers in other source files
// run.
constinit const JournalKind<RestoreRecord> kRestoreJournal{kJournalSuffix, kLargestJournal, DecodeRestoreJournal,
                                                 CompareWithRestoreJournal, PutBackBeforeRestore, WriteRestoreJournal};

bool PlayBackRestoreJournal(ExclusiveFile& file)
{
    return PlayBackJournals(file, kRestoreJournal);
}

}  // namespace savefile

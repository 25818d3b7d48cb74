// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "journal/reset_journal.h"

#include "fileio/crc32.h"
#include "fileio/exclusive_file.h"
#include "fileio/io_failure.h"
#include "format/layout.h"
#include "journal/journal_playback.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace savefile {

namespace {

// "LMRESET" and the format's version.
constexpr std::array<std::uint8_t, 7> kMagic{'L', 'M', 'R', 'E', 'S', 'E', 'T'};
// Stored in the byte right after the magic. DecodeJournal picks the layout by it, so a changed
// layout needs a new number.
constexpr std::uint8_t kVersion = 2;
constexpr std::string_view kJournalSuffix = ".journal";
// The position in this list is also the index into a record's ranges and into the arrays of
// written bytes. The two markers must stay first, since several checks take an index below 2 to
// mean a marker.
constexpr std::array kRangesWritten{kFirstResetMarker, kSecondResetMarker, kDungeonSeed, kCharacterName};
// Offset, width, count of old bytes, old bytes and new bytes: 42 in all. The old and new bytes
// take 16 places each, however narrow the range is.
constexpr std::size_t kRangeSize = 8 + 1 + 1 + 16 + 16;
constexpr std::size_t kChecksumAt = kJournalSize - 4;
// The header takes 52 bytes with the magic and version, the four ranges 168 and the checksum 4, so
// a journal is 224 bytes long and its checksum starts at 220.
static_assert(8 + 8 + 8 + 4 + 8 + 8 + 8 + 4 * kRangeSize + 4 == kJournalSize);
static_assert(kJournalSize < 256);

// The save's length once reset: it ends at the second marker or later.
constexpr std::uint64_t kResetEnd = kSecondResetMarker.offset + kSecondResetMarker.width;

// Fills a buffer from front to back without checking its end, so the caller must provide room for
// every field.
class Writer {
public:
    explicit Writer(std::uint8_t* at) : m_at(at) {}
    void Put(std::uint64_t value, int width)
    {
        // Lowest byte first, whatever the machine's own byte order; bits above the given width are
        // dropped.
        for (int i = 0; i < width; ++i)
            *m_at++ = static_cast<std::uint8_t>(value >> (8 * i));
    }
    void Put(std::span<const std::uint8_t> bytes)
    {
        std::memcpy(m_at, bytes.data(), bytes.size());
        m_at += bytes.size();
    }

private:
    std::uint8_t* m_at;
};

// The counterpart of Writer. It does not check for the end either, so both decoders compare the
// journal's size before they make one.
class Reader {
public:
    explicit Reader(const std::uint8_t* at) : m_at(at) {}
    std::uint64_t Get(int width)
    {
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i)
            value |= std::uint64_t{*m_at++} << (8 * i);
        return value;
    }
    void Get(std::span<std::uint8_t> bytes)
    {
        std::memcpy(bytes.data(), m_at, bytes.size());
        m_at += bytes.size();
    }

private:
    const std::uint8_t* m_at;
};

// How many of a range's bytes lie inside a file of that length.
std::size_t Inside(const ByteRange& range, std::uint64_t length)
{
    // For the first marker, 16 bytes at 1732, a file of 1735 bytes gives 3 and one of 1000 gives
    // 0. Comparing first keeps the unsigned subtraction from wrapping.
    return range.offset < length ? static_cast<std::size_t>(std::min<std::uint64_t>(range.width, length - range.offset))
                                 : 0;
}

// The bytes a Reset writes into each range, markers first.
std::array<std::array<std::uint8_t, 16>, 4> BytesWritten(const ResetValues& values)
{
    // The first marker's bytes stay zero, which is the value a Reset gives it; narrower ranges are
    // padded with zeros.
    std::array<std::array<std::uint8_t, 16>, 4> written{};
    std::ranges::copy(EncodeSeed(kSecondResetMarkerValue), written[1].begin());
    std::ranges::copy(EncodeSeed(values.seed), written[2].begin());
    std::ranges::copy(EncodeName(values.name), written[3].begin());
    return written;
}

// Whether the record describes a Reset this program could have written.
bool IsOurReset(const JournalRecord& record)
{
    // A Reset never shortens a save: 1000 bytes become 17028, while 20000 stay 20000.
    if (record.identity.inode == 0 || record.lengthAfter != std::max(record.lengthBefore, kResetEnd))
        return false;
    std::array<std::array<std::uint8_t, 16>, 4> fixed{};
    std::ranges::copy(EncodeSeed(kSecondResetMarkerValue), fixed[1].begin());
    for (std::size_t i = 0; i < kRangesWritten.size(); ++i) {
        const JournalRange& range = record.ranges[i];
        // These comparisons also bound the counts: a width is at most 16 and countBefore never
        // exceeds it, so later code can take that many bytes from the 16-byte arrays.
        if (range.offset != kRangesWritten[i].offset || range.width != kRangesWritten[i].width
            || range.countBefore != Inside(kRangesWritten[i], record.lengthBefore))
            return false;
        if (i < 2 && range.after != fixed[i])  // the markers' values are fixed
            return false;
    }
    return true;
}

// Whether the range holds now what it held before the Reset: its old bytes,
// and zeros where the file has grown since.
bool HoldsBefore(const JournalRange& range, std::span<const std::uint8_t> now)
{
    // Old bytes that are now cut off cannot count as unchanged.
    if (now.size() < range.countBefore)
        return false;
    for (std::size_t i = 0; i < now.size(); ++i) {
        // With 3 old bytes in a 16-byte range that is now full, the first 3 must match and the
        // other 13 must be zero.
        if (now[i] != (i < range.countBefore ? range.before[i] : 0))
            return false;
    }
    return true;
}

// Whether a Reset cut short can have left the save this long: a short save
// grows with each range written past its end, one write at a time.
bool IsLengthOnTheWay(const JournalRecord& record, std::uint64_t length)
{
    // Both ends are left out because the caller tests them itself. A save that was 1000 bytes long
    // may be found at 1397, 1604 or 1748.
    return length > record.lengthBefore && length < record.lengthAfter
        && std::ranges::any_of(record.ranges, [&](const JournalRange& range) {
               return range.offset + range.width == length;
           });
}

bool HoldsAfter(const JournalRange& range, std::span<const std::uint8_t> now)
{
    // A range the file only partly covers is not fully written, even if the bytes present match.
    return now.size() == range.width && std::equal(now.begin(), now.end(), range.after.begin());
}

}  // namespace

std::array<std::uint8_t, kJournalSize> EncodeJournal(const JournalRecord& record)
{
    // The order of the fields below is the file format: DecodeJournal must read them in the same
    // order and widths.
    std::array<std::uint8_t, kJournalSize> bytes{};
    Writer out(bytes.data());
    out.Put(kMagic);
    out.Put(kVersion, 1);
    out.Put(record.identity.inode, 8);
    out.Put(static_cast<std::uint64_t>(record.identity.birthSeconds), 8);
    out.Put(record.identity.birthNanoseconds, 4);
    out.Put(record.identity.realPathHash, 8);
    out.Put(record.lengthBefore, 8);
    out.Put(record.lengthAfter, 8);
    for (const JournalRange& range : record.ranges) {
        out.Put(range.offset, 8);
        out.Put(range.width, 1);
        out.Put(range.countBefore, 1);
        out.Put(range.before);
        out.Put(range.after);
    }
    // Comes last, as it covers every byte before it.
    out.Put(Crc32(bytes.data(), kChecksumAt), 4);
    return bytes;
}

namespace {

constexpr std::uint8_t kFirstVersion = 1;
constexpr std::size_t kFirstFormatSize = 144;

// Reads the older, shorter layout, which has no birth time, widths, later length or new bytes.
// What follows from the format is filled in, so that the rest of the code can treat both layouts
// alike.
JournalCheck DecodeFirstFormat(std::span<const std::uint8_t> bytes, JournalRecord& record)
{
    constexpr std::size_t checksumAt = kFirstFormatSize - 4;
    if (bytes.size() != kFirstFormatSize)
        return JournalCheck::Torn;
    Reader in(bytes.data() + kMagic.size() + 1);
    in.Get(8);  // the device number, which a mount may change
    record.identity = {};
    record.identity.inode = in.Get(8);
    record.identity.realPathHash = in.Get(8);
    record.lengthBefore = in.Get(8);
    record.lengthAfter = std::max(record.lengthBefore, kResetEnd);
    std::array<std::array<std::uint8_t, 16>, 4> fixed{};
    std::ranges::copy(EncodeSeed(kSecondResetMarkerValue), fixed[1].begin());
    for (std::size_t i = 0; i < record.ranges.size(); ++i) {
        JournalRange& range = record.ranges[i];
        range.offset = in.Get(8);
        range.countBefore = static_cast<std::uint8_t>(in.Get(1));
        in.Get(range.before);
        range.width = static_cast<std::uint8_t>(kRangesWritten[i].width);
        range.after = fixed[i];  // the markers' values; the seed's and name's were not kept
        // False for the seed and the name, which tells CompareWithJournal that it has no new bytes
        // to compare with.
        range.afterKnown = i < 2;
    }
    // The record is already filled by now, so its contents mean something only when the result is
    // Whole.
    if (in.Get(4) != Crc32(bytes.data(), checksumAt))
        return JournalCheck::Torn;
    return IsOurReset(record) ? JournalCheck::Whole : JournalCheck::Forged;
}

}  // namespace

JournalCheck DecodeJournal(std::span<const std::uint8_t> bytes, JournalRecord& record)
{
    // Strictly longer than the magic, so that the version byte read next exists.
    const bool ourMagic = bytes.size() > kMagic.size() && std::equal(kMagic.begin(), kMagic.end(), bytes.begin());
    if (!ourMagic)
        return JournalCheck::NotOurs;
    if (bytes[kMagic.size()] == kFirstVersion)
        return DecodeFirstFormat(bytes, record);
    // Tested before the size: a journal of another layout would otherwise pass for a torn one, and
    // playback would remove it.
    if (bytes[kMagic.size()] != kVersion)
        return JournalCheck::OtherVersion;
    if (bytes.size() != kJournalSize)
        return JournalCheck::Torn;
    Reader in(bytes.data() + kMagic.size() + 1);
    record.identity.inode = in.Get(8);
    record.identity.birthSeconds = static_cast<std::int64_t>(in.Get(8));
    record.identity.birthNanoseconds = static_cast<std::uint32_t>(in.Get(4));
    record.identity.realPathHash = in.Get(8);
    record.lengthBefore = in.Get(8);
    record.lengthAfter = in.Get(8);
    for (JournalRange& range : record.ranges) {
        range.offset = in.Get(8);
        range.width = static_cast<std::uint8_t>(in.Get(1));
        range.countBefore = static_cast<std::uint8_t>(in.Get(1));
        in.Get(range.before);
        in.Get(range.after);
    }
    if (in.Get(4) != Crc32(bytes.data(), kChecksumAt))
        return JournalCheck::Torn;
    // A matching checksum shows only that the bytes are intact. The offsets and counts still have
    // to be those of a Reset before anything is written back by them.
    return IsOurReset(record) ? JournalCheck::Whole : JournalCheck::Forged;
}

// Has to run before the Reset's first write, as it takes the old length and bytes from the file
// itself.
JournalRecord RecordReset(ExclusiveFile& file, const ResetValues& values)
{
    JournalRecord record;
    record.identity = IdentityOf(file.descriptor());
    record.lengthBefore = file.Size();
    record.lengthAfter = std::max(record.lengthBefore, kResetEnd);
    const auto written = BytesWritten(values);
    for (std::size_t i = 0; i < kRangesWritten.size(); ++i) {
        const ByteRange& range = kRangesWritten[i];
        JournalRange& kept = record.ranges[i];
        kept.offset = range.offset;
        kept.width = static_cast<std::uint8_t>(range.width);
        kept.after = written[i];
        // Only bytes within the file are asked for: in a save of 1602 bytes, the seed at 1600 has
        // 2 old bytes to keep.
        const std::size_t inside = Inside(range, record.lengthBefore);
        kept.countBefore = static_cast<std::uint8_t>(file.ReadAt(range.offset, std::span(kept.before).first(inside)));
    }
    return record;
}

SaveState CompareWithJournal(ExclusiveFile& file, const JournalRecord& record)
{
    const std::uint64_t length = file.Size();
    // For a save already 17028 bytes or longer both lengths are equal, and the bytes alone decide.
    bool allBefore = length == record.lengthBefore;
    bool allAfter = length == record.lengthAfter;
    bool eachOneOrOther = allBefore || allAfter || IsLengthOnTheWay(record, length);
    for (const JournalRange& range : record.ranges) {
        std::array<std::uint8_t, 16> now{};
        const std::size_t inside = Inside({range.offset, range.width}, length);
        const std::size_t got = file.ReadAt(range.offset, std::span(now).first(inside));
        const bool before = HoldsBefore(range, std::span(now).first(got));
        // Where the new bytes are unknown, anything but the old ones is taken as written by the
        // Reset, so such a range never leads to WrittenSince.
        const bool after = range.afterKnown ? HoldsAfter(range, std::span(now).first(got)) : !before;
        allBefore = allBefore && before;
        // One range with unknown new bytes rules out AsAfter. Under a first-format journal, a save
        // with all of the Reset in it therefore counts as CutShort.
        allAfter = allAfter && after && range.afterKnown;
        eachOneOrOther = eachOneOrOther && (before || after);
    }
    // Comes first, so a Reset that changed nothing, which satisfies both tests, counts as
    // AsBefore.
    if (allBefore)
        return SaveState::AsBefore;
    if (allAfter)
        return SaveState::AsAfter;
    return eachOneOrOther ? SaveState::CutShort : SaveState::WrittenSince;
}

std::optional<IoFailure> RestoreOriginal(ExclusiveFile& file, const JournalRecord& record) noexcept
{
    EveryStep steps;
    for (const JournalRange& range : record.ranges) {
        // A range wholly past the old end has nothing to write back; the resize below cuts it off.
        if (range.countBefore > 0)
            steps.Run([&] { file.WriteAt(range.offset, std::span(range.before).first(range.countBefore)); });
    }
    steps.Run([&] {
        if (file.Size() != record.lengthBefore)
            file.Resize(record.lengthBefore);
    });
    // Last, so that it covers both the bytes and the length, and run even after a failed step, so
    // that whatever was restored is synced.
    steps.Run([&] { file.Sync(); });
    return steps.firstFailure();
}

JournalFile WriteResetJournal(const std::string& folder, const JournalRecord& record)
{
    return JournalFile::Write(folder, record.identity, kJournalSuffix, EncodeJournal(record));
}

// The size limit also admits the 144-byte first format. A longer file is read to 225 bytes, so the
// size check sees that it is too long.
constinit const JournalKind<JournalRecord> kResetJournal{kJournalSuffix, kJournalSize, DecodeJournal, CompareWithJournal,
                                                          RestoreOriginal, WriteResetJournal};

bool PlayBackJournal(ExclusiveFile& file)
{
    return PlayBackJournals(file, kResetJournal);
}

}  // namespace savefile

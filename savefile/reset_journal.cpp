// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "savefile/reset_journal.h"

#include "savefile/exclusive_file.h"
#include "savefile/fd_closer.h"
#include "savefile/io_failure.h"
#include "savefile/layout.h"
#include "savefile/user_folders.h"
#include "savefile/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace savefile {

namespace {

// "LMRESET" and the format's version.
constexpr std::array<std::uint8_t, 8> kMagic{'L', 'M', 'R', 'E', 'S', 'E', 'T', 1};
// The order here is the order of the record's ranges, in memory and on disk.
constexpr std::array kRangesWritten{kFirstResetMarker, kSecondResetMarker, kDungeonSeed, kCharacterName};
// One range takes 25 bytes: its offset, its count and the bytes kept.
constexpr std::size_t kRangeSize = 8 + 1 + 16;
constexpr std::size_t kChecksumAt = kJournalSize - 4;
// Ties the declared size to the layout, 8 + 32 + 100 + 4 = 144 bytes, so that a changed field
// stops the build.
static_assert(8 + 4 * 8 + 4 * kRangeSize + 4 == kJournalSize);

// The common reflected CRC-32, worked bit by bit: the text "123456789" gives 0xCBF43926. Negating
// the low bit yields a mask of all ones or zeros, which applies the polynomial without a branch.
std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t size)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

void PutLittleEndian(std::uint8_t* at, std::uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Each byte is widened to 64 bits before its shift, since shifting a plain int by 32 or more is
// undefined.
std::uint64_t GetLittleEndian(const std::uint8_t* at, int width)
{
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= std::uint64_t{at[i]} << (8 * i);
    return value;
}

// Creates or empties the file, writes all of the bytes and syncs them.
// Returns 0 or the error; a short write counts as a full disk.
int WriteSynced(const std::string& path, std::span<const std::uint8_t> bytes)
{
    // A symbolic link in the journal's place makes the open fail instead of being written through,
    // and a new file is readable by its owner alone.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0)
        return errno;
    const FdCloser closer(fd);
    if (const int error = WriteWhole(fd, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}); error != 0)
        return error;
    return fsync(fd) == 0 ? 0 : errno;
}

}  // namespace

std::array<std::uint8_t, kJournalSize> EncodeJournal(const JournalRecord& record)
{
    std::array<std::uint8_t, kJournalSize> bytes{};
    std::memcpy(bytes.data(), kMagic.data(), kMagic.size());
    std::uint8_t* at = bytes.data() + kMagic.size();
    for (const std::uint64_t value : {record.device, record.inode, record.pathHash, record.length}) {
        PutLittleEndian(at, value, 8);
        at += 8;
    }
    for (const KeptRange& range : record.ranges) {
        PutLittleEndian(at, range.offset, 8);
        at[8] = range.count;
        // The full array is written whatever the count, so each range keeps its fixed place and
        // the journal its fixed size.
        std::memcpy(at + 9, range.bytes.data(), range.bytes.size());
        at += kRangeSize;
    }
    // By now `at` has moved 8 + 32 + 100 = 140 bytes in, which is kChecksumAt.
    PutLittleEndian(at, Crc32(bytes.data(), kChecksumAt), 4);
    return bytes;
}

// The size is tested first, so nothing is read beyond a short journal. The version is the magic's
// last byte, so another version is turned down as well.
std::optional<JournalRecord> DecodeJournal(const std::uint8_t* bytes, std::size_t size)
{
    if (size != kJournalSize || std::memcmp(bytes, kMagic.data(), kMagic.size()) != 0
        || GetLittleEndian(bytes + kChecksumAt, 4) != Crc32(bytes, kChecksumAt))
        return std::nullopt;
    JournalRecord record;
    const std::uint8_t* at = bytes + kMagic.size();
    for (std::uint64_t* value : {&record.device, &record.inode, &record.pathHash, &record.length}) {
        *value = GetLittleEndian(at, 8);
        at += 8;
    }
    for (KeptRange& range : record.ranges) {
        range.offset = GetLittleEndian(at, 8);
        range.count = at[8];
        std::memcpy(range.bytes.data(), at + 9, range.bytes.size());
        // RestoreOriginal takes this many bytes from the array, so a larger count would reach past
        // its end.
        if (range.count > range.bytes.size())
            return std::nullopt;
        at += kRangeSize;
    }
    return record;
}

// Journals store this value, so a change to the hash would make PlayBackJournal take existing ones
// for another file's.
std::uint64_t HashPath(const std::string& fullPath)
{
    // 64-bit FNV-1a: enough to tell one save's path from another's.
    std::uint64_t hash = 0xCBF29CE484222325;
    for (const char c : fullPath) {
        // Without the cast, a byte above 0x7F could be sign-extended where char is signed, giving
        // another hash.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001B3;
    }
    return hash;
}

std::string JournalFolder()
{
    const std::string state = XdgFolder("XDG_STATE_HOME", ".local/state");
    return state.empty() ? state : state + "/lanternmoss";
}

ResetJournal::ResetJournal(std::string folder, dev_t device, ino_t inode) : m_folder(std::move(folder))
{
    if (m_folder.empty())
        return;  // nowhere to keep it: writing fails, and there is nothing to play back
    char name[64];
    // Device 0x803 and inode 0x1a2b give "/803-1a2b.journal". Two 64-bit numbers in hex need at
    // most 43 characters with the ending null, so the buffer holds them.
    std::snprintf(name, sizeof name, "/%llx-%llx.journal", static_cast<unsigned long long>(device),
                  static_cast<unsigned long long>(inode));
    m_path = m_folder + name;
}

// Must return before the save is touched. Each step runs only if the one before succeeded, and the
// folder is synced last so that the file's name outlasts a crash as well as its bytes.
void ResetJournal::Write(const JournalRecord& record)
{
    int error = m_path.empty() ? ENOENT : MakeFolders(m_folder);
    if (error == 0)
        error = WriteSynced(m_path, EncodeJournal(record));
    if (error == 0)
        error = SyncFolder(m_folder);
    if (error != 0) {
        // Clears away what was partly written; the error is already held in a variable, so unlink
        // cannot overwrite it.
        unlink(m_path.c_str());
        throw IoFailure(CauseFromErrno(error), m_path);
    }
}

// A journal already gone counts as removed. The folder sync matters: were the file to reappear
// after a crash, its old bytes could be played back over a newer save.
void ResetJournal::Remove()
{
    if (m_path.empty())
        return;
    if (unlink(m_path.c_str()) != 0 && errno != ENOENT)
        throw IoFailure(CauseFromErrno(errno), m_path);
    if (const int error = SyncFolder(m_folder); error != 0)
        throw IoFailure(CauseFromErrno(error), m_path);
}

// Looks at the name itself without following a link, so a dangling link counts as there.
bool ResetJournal::Exists() const
{
    struct stat info {};
    return !m_path.empty() && lstat(m_path.c_str(), &info) == 0;
}

std::optional<JournalRecord> ResetJournal::Read() const
{
    // O_NONBLOCK keeps the open from waiting for a writer if a named pipe stands here; the regular
    // file test then turns it away.
    const int fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    const FdCloser closer(fd);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    std::array<std::uint8_t, kJournalSize + 1> bytes{};  // one more, to see a longer file
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        // An error ends the loop just as the end of the file does; a short count then fails
        // DecodeJournal's size test.
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return DecodeJournal(bytes.data(), done);
}

// Has to run before the Reset writes, as it reads the old bytes from the save itself.
JournalRecord KeepOriginal(ExclusiveFile& file)
{
    JournalRecord record;
    record.device = file.device();
    record.inode = file.inode();
    record.pathHash = HashPath(file.fullPath());
    record.length = file.Size();
    for (std::size_t i = 0; i < kRangesWritten.size(); ++i) {
        const ByteRange& range = kRangesWritten[i];
        KeptRange& kept = record.ranges[i];
        kept.offset = range.offset;
        if (range.offset < record.length) {
            // Counts just the part inside the file: a range of 16 at offset 100 in a save of 110
            // bytes keeps 10. One that starts at or past the end keeps a count of 0.
            const auto inside = std::min<std::uint64_t>(range.width, record.length - range.offset);
            kept.count = static_cast<std::uint8_t>(file.ReadAt(range.offset, std::span(kept.bytes).first(inside)));
        }
    }
    return record;
}

std::optional<IoFailure> RestoreOriginal(ExclusiveFile& file, const JournalRecord& record) noexcept
{
    std::optional<IoFailure> firstFailure;
    const auto attempt = [&](auto&& step) {
        try {
            step();
        } catch (const IoFailure& failure) {
            // Later failures are dropped, so the caller hears of the first one.
            if (!firstFailure)
                firstFailure = failure;
        }
    };
    for (const KeptRange& range : record.ranges) {
        // A count of 0 means that the range lay past the old end: there is nothing to write, and
        // the length step below deals with it.
        if (range.count > 0)
            attempt([&] { file.WriteAt(range.offset, std::span(range.bytes).first(range.count)); });
    }
    attempt([&] {
        if (file.Size() != record.length)
            file.Resize(record.length);
    });
    attempt([&] { file.Sync(); });
    return firstFailure;
}

bool PlayBackJournal(ExclusiveFile& file)
{
    ResetJournal journal(JournalFolder(), file.device(), file.inode());
    if (!journal.Exists())
        return false;
    const auto record = journal.Read();
    if (!record) {
        // Torn while it was written, before the save was touched.
        try {
            // A failed removal is ignored, since the save needs nothing put back and can still be
            // opened.
            journal.Remove();
        } catch (const IoFailure&) {
        }
        return false;
    }
    // An inode number can be reused once its file is deleted, so the path's hash must match too.
    // On a mismatch the journal stays where it is.
    if (record->device != file.device() || record->inode != file.inode()
        || record->pathHash != HashPath(file.fullPath()))
        return false;  // another file's, reached by another path
    // Throwing here skips the removal, so the old bytes remain for another try at the next
    // opening.
    if (const auto failure = RestoreOriginal(file, *record))
        throw *failure;
    journal.Remove();
    return true;
}

}  // namespace savefile

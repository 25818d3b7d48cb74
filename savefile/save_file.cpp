#include "savefile/save_file.h"

#include "savefile/exclusive_file.h"
#include "savefile/io_failure.h"
#include "savefile/layout.h"

#include <array>
#include <vector>

namespace savefile {

namespace {

std::optional<ExclusiveFile> OpenOrSay(const std::string& path, SaveFileHost& host)
{
    auto file = ExclusiveFile::Open(path);
    if (!file)
        host.ShowMessage(kCouldNotOpen, path);
    return file;
}

// The bytes a reset overwrites, kept so that a failed reset can be undone.
class ResetUndo {
public:
    explicit ResetUndo(ExclusiveFile& file) : m_file(file), m_size(file.Size())
    {
        for (const ByteRange& range : kRangesWritten) {
            Kept kept{range.offset, {}};
            if (range.offset < m_size) {
                kept.bytes.resize(std::min<std::uint64_t>(range.width, m_size - range.offset));
                kept.bytes.resize(file.ReadAt(range.offset, kept.bytes));
            }
            m_kept.push_back(std::move(kept));
        }
    }

    // Best effort: the failure that brought us here is the one to report.
    void Restore() noexcept
    {
        try {
            for (const Kept& kept : m_kept) {
                if (!kept.bytes.empty())
                    m_file.WriteAt(kept.offset, kept.bytes);
            }
            if (m_file.Size() != m_size)
                m_file.Resize(m_size);
        } catch (const IoFailure&) {
        }
    }

private:
    static constexpr std::array kRangesWritten{kFirstResetMarker, kSecondResetMarker, kDungeonSeed,
                                               kCharacterName};
    struct Kept {
        std::uint64_t offset;
        std::vector<std::uint8_t> bytes;
    };

    ExclusiveFile& m_file;
    std::uint64_t m_size;
    std::vector<Kept> m_kept;
};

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
    auto file = OpenOrSay(path, host);
    if (!file)
        return false;
    for (std::size_t index = 0; index < kSignature.width; ++index) {
        std::uint8_t byte = 0;
        if (file->ReadAt(kSignature.offset + index, {&byte, 1}) != 1
            || !IsAcceptedSignatureByte(index, byte)) {
            file->Close();
            return false;
        }
    }
    file->Close();
    return true;
}

NameRead ReadCharacterName(const std::string& path, SaveFileHost& host)
{
    if (!PathExists(path))
        return {ReadOutcome::Absent, {}};
    auto file = OpenOrSay(path, host);
    if (!file)
        return {ReadOutcome::Unopened, {}};
    std::array<std::uint8_t, kCharacterName.width> field{};
    const std::size_t got = file->ReadAt(kCharacterName.offset, field);
    if (got < field.size())
        host.ShowMessage(kCouldNotReadName, std::nullopt);
    file->Close();
    return {ReadOutcome::Read, DecodeName(std::span(field).first(got))};
}

ReadOutcome ReadDungeonSeed(const std::string& path, std::uint32_t& seed, SaveFileHost& host)
{
    if (!PathExists(path))
        return ReadOutcome::Absent;
    auto file = OpenOrSay(path, host);
    if (!file)
        return ReadOutcome::Unopened;
    // A short read replaces only the low bytes it got, in file order.
    auto bytes = EncodeSeed(seed);
    const std::size_t got = file->ReadAt(kDungeonSeed.offset, bytes);
    if (got < bytes.size())
        host.ShowMessage(kCouldNotReadSeed, std::nullopt);
    file->Close();
    seed = DecodeSeed(bytes);
    return ReadOutcome::Read;
}

ResetOutcome ApplyReset(const std::string& path, SaveFileHost& host)
{
    if (!PathExists(path)) {
        host.ShowMessage(kDoesNotExist, std::nullopt);
        return ResetOutcome::Stopped;
    }
    auto file = OpenOrSay(path, host);
    if (!file)
        return ResetOutcome::Stopped;

    // Taken only now, so that a missing or busy file is reported before any
    // complaint about the values. A refused value writes nothing.
    const auto values = host.TakeResetValues();
    if (!values) {
        file->Close();
        return ResetOutcome::Stopped;
    }

    ResetUndo undo(*file);
    try {
        WriteReset(*file, *values);
    } catch (const IoFailure&) {
        undo.Restore();
        throw;
    }
    file->Close();
    return ResetOutcome::Written;
}

}  // namespace savefile

// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Runs the save-file operations on arbitrary file contents and checks what
// they must do with any of them: read the name and the seed as the layout
// says, and reset only a valid save, changing no byte outside the reset's
// ranges. Built with libFuzzer (clang) it fuzzes; built without, its main()
// replays a fixed set of random inputs as a regular test.
//
// Input: 4 bytes of seed, 1 byte of name length, 14 bytes of name, 2 bytes
// (little-endian) of length to extend the file to, then the file itself.

#include "format/layout.h"
#include "savefile/save_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

class Host : public savefile::SaveFileHost {
public:
    void ShowMessage(std::string_view text, const std::optional<std::string>&) override { messages.emplace_back(text); }
    std::optional<savefile::ResetValues> TakeResetValues() override { return values; }
    std::vector<std::string> messages;
    savefile::ResetValues values;
};

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

const std::string& ScratchPath()
{
    static const std::string path = [] {
        char name[] = "/tmp/lanternmoss-fuzz-XXXXXX";
        const int fd = mkstemp(name);
        Check(fd >= 0, "scratch file");
        close(fd);
        return std::string(name);
    }();
    return path;
}

void WriteScratch(const Bytes& bytes)
{
    const int fd = open(ScratchPath().c_str(), O_WRONLY | O_TRUNC);
    Check(fd >= 0 && write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && close(fd) == 0, "write scratch");
}

Bytes ReadScratch()
{
    Bytes bytes;
    FILE* file = std::fopen(ScratchPath().c_str(), "rb");
    Check(file, "read scratch");
    std::uint8_t buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    return bytes;
}

bool InRange(std::uint64_t offset, const savefile::ByteRange& range)
{
    return offset >= range.offset && offset < range.offset + range.width;
}

void RunOne(const std::uint8_t* data, size_t size)
{
    constexpr size_t kHeader = 4 + 1 + 14 + 2;
    if (size < kHeader)
        return;
    Host host;
    host.values.seed = savefile::DecodeSeed(std::span<const std::uint8_t, 4>(data, 4));
    host.values.name.assign(reinterpret_cast<const char*>(data + 5), std::min<size_t>(data[4], 14));
    const size_t extendTo = size_t(data[19]) | size_t(data[20]) << 8;
    Bytes file(data + kHeader, data + size);
    if (file.size() < extendTo)
        file.resize(extendTo);
    WriteScratch(file);
    const std::string& path = ScratchPath();

    // The signature, byte by byte.
    bool signature = file.size() >= 3;
    for (size_t i = 0; signature && i < 3; ++i)
        signature = savefile::IsAcceptedSignatureByte(i, file[i]);
    Check(savefile::IsValidSaveFile(path, host) == signature, "signature test");
    Check(host.messages.empty(), "signature test is silent");

    // The name: the field's bytes up to the first zero, as far as the file goes.
    const auto name = savefile::ReadCharacterName(path, host);
    Check(name.outcome == savefile::ReadOutcome::Read, "name read");
    const size_t nameEnd = std::min<size_t>(file.size(), 1383 + 14);
    Bytes field(file.begin() + std::min<size_t>(file.size(), 1383), file.begin() + nameEnd);
    Check(name.name == savefile::DecodeName(field), "name decoded");
    Check((field.size() < 14) == (host.messages.size() == 1), "short name reported");

    // The seed: the bytes read replace the low bytes of what was there.
    std::uint32_t seed = 0xA5A5A5A5u;
    Check(savefile::ReadDungeonSeed(path, seed, host) == savefile::ReadOutcome::Read, "seed read");
    auto expected = savefile::EncodeSeed(0xA5A5A5A5u);
    for (size_t i = 0; i < 4 && 1600 + i < file.size(); ++i)
        expected[i] = file[1600 + i];
    Check(seed == savefile::DecodeSeed(expected), "seed decoded");

    if (!signature)
        return;
    Check(savefile::ApplyReset(path, host) == savefile::ResetOutcome::Written, "reset written");
    const Bytes after = ReadScratch();
    Check(after.size() == std::max<size_t>(file.size(), 17028), "length after reset");
    const auto seedBytes = savefile::EncodeSeed(host.values.seed);
    const auto nameBytes = savefile::EncodeName(host.values.name);
    for (size_t i = 0; i < after.size(); ++i) {
        const std::uint8_t before = i < file.size() ? file[i] : 0;
        if (InRange(i, savefile::kDungeonSeed))
            Check(after[i] == seedBytes[i - 1600], "seed written");
        else if (InRange(i, savefile::kCharacterName))
            Check(after[i] == nameBytes[i - 1383], "name written");
        else if (InRange(i, savefile::kFirstResetMarker))
            Check(after[i] == 0, "first marker written");
        else if (InRange(i, savefile::kSecondResetMarker))
            Check(after[i] == (i == 17024 ? 1 : 0), "second marker written");
        else
            Check(after[i] == before, "byte outside the ranges kept");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    RunOne(data, size);
    return 0;
}

#ifndef LANTERNMOSS_LIBFUZZER
int main()
{
    // Random inputs around the interesting lengths: short, inside the name
    // or the seed, before and past the second marker.
    std::mt19937 random(20261216);
    const size_t lengths[] = {0, 1, 2, 3, 1390, 1401, 1602, 1610, 2000, 17026, 17030, 20000};
    for (int round = 0; round < 600; ++round) {
        Bytes input(21 + lengths[round % std::size(lengths)]);
        for (auto& byte : input)
            byte = std::uint8_t(random());
        input[19] = input[20] = 0;
        if (input.size() > 23 && round % 3 != 0) {  // mostly valid signatures
            input[21] = "M "[random() % 2];
            input[22] = "S "[random() % 2];
            input[23] = "D "[random() % 2];
        }
        if (round % 5 == 0) {  // a short file extended with zeros
            input[19] = 0x90;
            input[20] = 0x42;
        }
        RunOne(input.data(), input.size());
    }
    std::remove(ScratchPath().c_str());
    std::printf("600 random saves checked\n");
    return 0;
}
#endif

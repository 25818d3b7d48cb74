// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Where the game keeps the few values we touch in its save file, and how they
// are encoded. Everything here is fixed by the game's format.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace savefile {

struct ByteRange {
    std::uint64_t offset;
    std::size_t width;
};

inline constexpr ByteRange kSignature{0, 3};
inline constexpr ByteRange kCharacterName{1383, 14};
inline constexpr ByteRange kDungeonSeed{1600, 4};
inline constexpr ByteRange kFirstResetMarker{1732, 16};
inline constexpr ByteRange kSecondResetMarker{17024, 4};

// The value written into the second reset marker.
inline constexpr std::uint32_t kSecondResetMarkerValue = 1;

// Each signature byte may hold its letter of "MSD" or a blank.
bool IsAcceptedSignatureByte(std::size_t index, std::uint8_t value);
// Whether the bytes, from the file's start, begin with a save's signature.
bool StartsWithSignature(std::span<const std::uint8_t> bytes);

std::uint32_t DecodeSeed(std::span<const std::uint8_t, 4> bytes);
std::array<std::uint8_t, 4> EncodeSeed(std::uint32_t seed);

// The name is raw single-byte text: it ends at the first zero byte or at the
// end of the field. Bytes are copied as they are, without any conversion.
std::string DecodeName(std::span<const std::uint8_t> field);
// The first 14 bytes of the name, then zero bytes to the end of the field.
std::array<std::uint8_t, 14> EncodeName(std::string_view name);

}  // namespace savefile

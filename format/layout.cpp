// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "format/layout.h"

#include <algorithm>

namespace savefile {

bool IsAcceptedSignatureByte(std::size_t index, std::uint8_t value)
{
    // A blank is accepted at each position on its own, so "M D" passes and so do three blanks. An
    // index past the third letter is refused.
    static constexpr std::uint8_t kLetters[] = {'M', 'S', 'D'};
    return index < std::size(kLetters) && (value == kLetters[index] || value == ' ');
}

bool StartsWithSignature(std::span<const std::uint8_t> bytes)
{
    // Checked before any byte is read: with offset 0 and width 3, an input of two bytes is
    // refused, not overrun.
    if (bytes.size() < kSignature.offset + kSignature.width)
        return false;
    for (std::size_t index = 0; index < kSignature.width; ++index) {
        if (!IsAcceptedSignatureByte(index, bytes[kSignature.offset + index]))
            return false;
    }
    return true;
}

std::uint32_t DecodeSeed(std::span<const std::uint8_t, 4> bytes)
{
    // Lowest byte first: 01 02 00 00 gives 0x0201, which is 513. EncodeSeed is the exact inverse.
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16
        | std::uint32_t{bytes[3]} << 24;
}

std::array<std::uint8_t, 4> EncodeSeed(std::uint32_t seed)
{
    return {static_cast<std::uint8_t>(seed), static_cast<std::uint8_t>(seed >> 8),
            static_cast<std::uint8_t>(seed >> 16), static_cast<std::uint8_t>(seed >> 24)};
}

std::string DecodeName(std::span<const std::uint8_t> field)
{
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    return std::string(field.begin(), end);
}

std::array<std::uint8_t, 14> EncodeName(std::string_view name)
{
    std::array<std::uint8_t, 14> field{};
    // A name of 14 bytes or more fills the field and leaves no closing zero, which DecodeName
    // allows for.
    const auto count = std::min(name.size(), field.size());
    std::copy_n(name.begin(), count, field.begin());
    return field;
}

}  // namespace savefile

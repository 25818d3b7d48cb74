// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The checksum that tells a journal written whole from one cut off or
// damaged.

#include <cstddef>
#include <cstdint>

namespace savefile {

// CRC-32 (IEEE 802.3, as zlib computes it).
std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t size);

}  // namespace savefile

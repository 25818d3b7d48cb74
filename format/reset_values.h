// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <string>

namespace savefile {

// What a Reset writes besides the two markers.
struct ResetValues {
    std::uint32_t seed = 0;
    std::string name;  // single-byte characters, at most 14 are written
};

}  // namespace savefile

// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// What the seed field accepts: an unsigned decimal number with optional
// blanks around it and an optional plus sign; larger numbers are capped at
// 4294967295. Only the first 31 characters count.
std::optional<std::uint32_t> ParseSeedText(QStringView text);
// As ParseSeedText, but a number above 4294967295 is refused, not capped: a
// script must not write a seed other than the one it gave.
std::optional<std::uint32_t> ParseExactSeedText(QStringView text);

// Plain decimal digits, no sign, no grouping.
inline QString SeedText(std::uint32_t seed) { return QString::number(seed); }

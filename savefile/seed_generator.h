// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The dungeon seeds that Randomize draws. This is the classic Microsoft C
// run-time rand(): players compare seeds across tools, so the sequence
// must be exactly that one, not whatever the local rand() gives.

#include <cstdint>

class SeedGenerator {
public:
    void SetGeneratorSeed(std::uint32_t seed) { m_state = seed; }
    // A value from 0 to 32767.
    std::uint32_t DrawSeed();

private:
    std::uint32_t m_state = 1;
};

// The calendar time in seconds since 1970-01-01 UTC, cut to 32 bits.
std::int32_t ReadClockSeconds();

// A generator seed that differs from run to run, even within one second:
// for scripts, which may draw twice in a second. The window seeds from the
// clock, as it always has.
std::uint32_t ReadUnpredictableSeed();

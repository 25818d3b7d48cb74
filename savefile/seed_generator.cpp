// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "savefile/seed_generator.h"

#include <sys/random.h>
#include <unistd.h>

#include <ctime>

std::uint32_t SeedGenerator::DrawSeed()
{
    m_state = m_state * 214013u + 2531011u;
    return (m_state >> 16) & 0x7FFFu;
}

std::int32_t ReadClockSeconds()
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(std::time(nullptr)));
}

std::uint32_t ReadUnpredictableSeed()
{
    std::uint32_t seed = 0;
    if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) == sizeof seed)
        return seed;
    // Without the kernel's generator, the time to the nanosecond and the
    // process number still differ between two runs.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return std::uint32_t(now.tv_sec) ^ std::uint32_t(now.tv_nsec) ^ (std::uint32_t(getpid()) << 16);
}

// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/seed_text.h"

#include <algorithm>

namespace {

// Turns typed text into a 32-bit seed. Both public parsers share ParseUncapped, which stops
// counting one above the largest seed; that extra value lets one cap and the other refuse.
constexpr qsizetype kCharactersLookedAt = 31;
constexpr std::uint64_t kLargestSeed = 4294967295u;

bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }
bool IsSpace(QChar c) { return IsBlank(c) || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The value, or kLargestSeed + 1 for any larger one.
std::optional<std::uint64_t> ParseUncapped(QStringView text)
{
    text = text.left(kCharactersLookedAt);
    qsizetype i = 0;
    // Past the end this gives a null character, which is no blank, space or digit, so the loops
    // stop there.
    const auto at = [&] { return i < text.size() ? text[i] : QChar(); };

    while (IsBlank(at()))
        ++i;
    // Taken after blanks but before line breaks and the sign, so " 0" is accepted while "+0" or a
    // line break before 0 is refused.
    const QChar lead = at();
    while (IsSpace(at()))
        ++i;
    if (at() == u'-')
        return std::nullopt;
    if (at() == u'+')
        ++i;
    if (!IsDigit(at()))
        return std::nullopt;

    std::uint64_t value = 0;
    // Capping at each digit keeps the product far inside 64 bits: 4294967299 ends as 4294967296,
    // and further digits leave it there.
    for (; IsDigit(at()); ++i)
        value = std::min(value * 10 + (at().unicode() - u'0'), kLargestSeed + 1);

    // "+0" and the like are refused; only a text that starts with the digit 0 may mean 0.
    if (value == 0 && lead != u'0')
        return std::nullopt;
    while (IsBlank(at()))
        ++i;
    if (i != text.size())
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::uint32_t> ParseSeedText(QStringView text)
{
    const auto value = ParseUncapped(text);
    if (!value)
        return std::nullopt;
    return static_cast<std::uint32_t>(std::min(*value, kLargestSeed));
}

std::optional<std::uint32_t> ParseExactSeedText(QStringView text)
{
    const auto value = ParseUncapped(text);
    if (!value || *value > kLargestSeed)
        return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

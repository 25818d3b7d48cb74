// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/dialog_units.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

// Measures the font once, then turns dialog units into whole pixels by integer arithmetic, for
// single lengths, boxes and text boxes that may grow.
DialogUnits::DialogUnits(const QFont& font)
{
    const QFontMetricsF metrics(font);
    static const QString kLetters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    m_baseX = std::max(1, int(std::lround(metrics.horizontalAdvance(kLetters) / kLetters.size())));
    m_baseY = std::max(1, int(std::ceil(metrics.height())));
}

int DialogUnits::X(int units) const
{
    // Adding half the divisor rounds to the nearest pixel: with a base of 7, 5 units give 37 / 4 =
    // 9.
    return (units * m_baseX + 2) / 4;
}

int DialogUnits::Y(int units) const
{
    return (units * m_baseY + 4) / 8;
}

QRect DialogUnits::Rect(int x, int y, int width, int height) const
{
    return {X(x), Y(y), X(width), Y(height)};
}

QRect DialogUnits::TextRect(const QString& text, const QFont& font, int x, int y, int width,
                            int height, int rightEdge) const
{
    QRect rect = Rect(x, y, width, height);
    const int needed = QFontMetrics(font).horizontalAdvance(text) + 1;
    // The outer max keeps the box from shrinking when the right edge lies inside it.
    if (needed > rect.width())
        rect.setWidth(std::max(rect.width(), std::min(needed, rightEdge - rect.x())));
    return rect;
}

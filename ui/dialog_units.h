// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFont>
#include <QRect>

// Dialog units: a quarter of the font's average character width across and
// an eighth of its height down, so the windows scale with their font.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    int X(int units) const;
    int Y(int units) const;
    QRect Rect(int x, int y, int width, int height) const;
    // A text's box, widened up to `rightEdge` (pixels) when the font is
    // wider than the classic one and the text would be cut off.
    QRect TextRect(const QString& text, const QFont& font, int x, int y, int width, int height,
                   int rightEdge) const;

private:
    int m_baseX;
    int m_baseY;
};

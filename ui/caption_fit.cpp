// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/caption_fit.h"

#include <QFontMetrics>

#include <algorithm>

namespace {

// The icon and three buttons, and a button's width of space between them.
constexpr int kTitleBarSquares = 5;

}  // namespace

CaptionFit FitCaption(const QString& caption, const std::optional<QMargins>& frame, int areaWidth,
                      const QFont& font)
{
    // Window managers draw titles in the desktop's font, in bold.
    QFont title = font;
    title.setBold(true);
    const QFontMetrics metrics(title);
    const int barHeight = frame && frame->top() > 0 ? frame->top() : metrics.height() * 3 / 2;
    const int sides = frame ? frame->left() + frame->right() : 0;
    const int chrome = kTitleBarSquares * barHeight + metrics.averageCharWidth() * 2;
    const int room = areaWidth - sides;

    CaptionFit fit{caption, metrics.horizontalAdvance(caption) + chrome};
    if (fit.width > room) {
        fit.caption = metrics.elidedText(caption, Qt::ElideMiddle, std::max(0, room - chrome));
        fit.width = room;
    }
    return fit;
}

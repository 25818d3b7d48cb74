// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// How wide a box must be for the window manager to show its caption whole:
// the title bar holds the caption in the title font, the window's icon and
// its buttons, each about as wide as the bar is high. Past the work area's
// width the caption is cut in the middle, so that a path keeps its file name.

#include <QFont>
#include <QMargins>
#include <QString>

#include <optional>

struct CaptionFit {
    QString caption;  // the whole caption, or cut in the middle
    int width = 0;    // of the window, inside its frame
};

// `frame`: as the window manager reports it; guessed from the font till then.
// `font`: the desktop's, which the title is drawn in.
CaptionFit FitCaption(const QString& caption, const std::optional<QMargins>& frame, int areaWidth,
                      const QFont& font);

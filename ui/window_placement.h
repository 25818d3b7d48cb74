// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Centring a window with its frame. Qt centres a window by a guess at the
// frame the window manager will draw; once the window manager has said how
// large the frame is (_NET_FRAME_EXTENTS), the window is centred again, so
// that the frame, title bar included, sits in the middle.

#include <QRect>

class QWidget;

// From the next time `window` is shown, its frame is centred over its
// parent's window frame, or on the screen when it has no parent. Where no
// window manager says anything, the window stays where Qt put it.
void CentreWithFrame(QWidget* window);

// The screen's available area, for a window that stands alone.
QRect ScreenAreaOf(const QWidget* window);

// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Centring a window with its frame. Qt centres a window by a guess at the
// frame the window manager will draw. Under X11 the window asks the window
// manager for its frame before it is mapped (_NET_REQUEST_FRAME_EXTENTS) and
// is placed once, so that the frame it reports (_NET_FRAME_EXTENTS), title
// bar included, sits in the middle.

#include <QMargins>
#include <QRect>

#include <functional>

class QWidget;

// Each time `window` is shown, its frame is centred over its parent's window
// frame, or on the screen when it has no parent, and then moved inside the
// work area, once the window manager has reported it; never later again. Where no window manager says
// anything, the window stays where Qt put it.
// `onFrame` hears the frame each time the window manager reports it, before
// the window is placed with it: a window may size itself to it.
void CentreWithFrame(QWidget* window, std::function<void(const QMargins& frame)> onFrame = {});

// Asks the window manager to let the user move the window with the arrow
// keys (_NET_WM_MOVERESIZE_MOVE_KEYBOARD); false where none offers it.
bool StartKeyboardMove(QWidget* window);

// The screen's available area, for a window that stands alone.
QRect ScreenAreaOf(const QWidget* window);

// The widest a window that sizes itself to its content opens: most of the
// work area, with room for its frame.
int WidestOpening(const QWidget* window);

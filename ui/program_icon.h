// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QIcon>

// The program icon, in the sizes the screen needs: 16 and 32 pixels, and 64
// where the screen is scaled up (the window manager is handed every size, so
// the large one is not decoded where nobody needs it).
QIcon ProgramIcon(qreal devicePixelRatio);

// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QIcon>

// The program icon at 16, 32 and 64 pixels, at every screen scale: the
// window manager is handed every size and picks one (a task switcher shows
// the large one).
QIcon ProgramIcon();

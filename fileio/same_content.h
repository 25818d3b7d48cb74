// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace savefile {

// Whether the two open files hold the same bytes and have the same length.
// Only what either file holds is read: a hole in both is skipped. A file
// that cannot be read counts as different. Neither file's position is used.
bool SameContent(int a, int b);

}  // namespace savefile

// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace savefile {

// Copies the whole of file `from` into the empty file `to`, so that `to`
// holds the same bytes and length. Only what `from` holds is copied: its
// holes stay holes, and a file system that can share the blocks (a reflink)
// shares them. Neither file's position is used. Returns 0 or the error; a
// write that makes no progress counts as a full disk.
int CopySparse(int from, int to);

}  // namespace savefile

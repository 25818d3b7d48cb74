// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Looks through the other processes' open files and mappings for one file,
// where the kernel cannot be asked by a lease. Only /proc is read: no file
// that another process holds is ever looked at itself, so a hung network or
// FUSE file system cannot hold the look up.

namespace savefile {

// Whether a process other than ours has the file open through `fd`'s
// device and inode, or has it mapped. Processes of other users stay hidden.
bool IsOpenInAnotherProcess(int fd);

}  // namespace savefile

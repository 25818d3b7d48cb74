// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A folder on a network or FUSE mount whose server has stopped answers no
// call, and a thread that asks it waits in the kernel for good. Our own
// folders are asked first from a thread of their own, which we leave behind
// if it does not come back in time.

#include <chrono>
#include <string>

namespace savefile {

inline constexpr std::chrono::milliseconds kFolderDeadline{2000};

// Throws IoFailure (NotAnswering) naming the folder when looking it up and
// reading its first entries (or, where it does not exist yet, its nearest
// existing parent's) takes longer than the deadline. Other failures are left
// to the calls that follow.
void RequireAnswering(const std::string& folder, std::chrono::milliseconds deadline = kFolderDeadline);

// Whether the folder exists and lists within the deadline.
bool IsAnsweringFolder(const std::string& folder, std::chrono::milliseconds deadline);

}  // namespace savefile

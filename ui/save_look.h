// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The look for saves as the windows are handed it. Declared apart from the
// finder, so that a window which only passes the look on does not rebuild
// when what a found save holds changes.

#include <atomic>
#include <functional>

namespace finder {
struct FoundSave;
}

// Runs a look for saves on the thread it is called on: reports each save to
// `found` as it finds it, and ends early once `stop` is set.
using SaveLook = std::function<void(const std::function<void(const finder::FoundSave&)>& found,
                                    const std::atomic<bool>& stop)>;

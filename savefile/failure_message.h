// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the user is told of a failure: the failure report, or, for a backup
// or journal that could not be made, which step failed and that the save
// was not touched.

#include "fileio/io_failure.h"

#include <string>

namespace savefile {

// The whole text to show: a step's message is never cut to the report's
// length.
std::string FailureMessage(const IoFailure& failure);

}  // namespace savefile

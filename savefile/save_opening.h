// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// How every operation opens the save: only while nobody else uses it, and
// with any write of ours that a crash cut short undone first, so that no
// operation ever sees a half-written save.

#include "fileio/exclusive_file.h"
#include "savefile/save_file.h"

#include <optional>
#include <string>
#include <string_view>

namespace savefile {

// Says "Couldn't open file!" (captioned with the path) when the save does
// not open, and says so when a Reset or a restore had to be put back.
std::optional<ExclusiveFile> OpenSave(const std::string& path, SaveFileHost& host);

// Whether the open file starts with a save's signature.
bool HasSaveSignature(ExclusiveFile& file);

// The message with its "%1" replaced by the path.
std::string WithPath(std::string_view text, const std::string& path);

}  // namespace savefile

// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The user's own folders, as the XDG base directories name them, and the
// small folder chores that keeping files in them takes.

#include "fileio/io_failure.h"

#include <optional>
#include <string>

#include <sys/stat.h>

namespace savefile {

// $HOME when it is absolute, otherwise the home folder of the user's account.
std::string HomeFolder();

// The folder an XDG variable names when it is absolute (a relative one is to
// be ignored), otherwise `fallback` under the home folder; empty when there
// is no home folder either.
std::string XdgFolder(const char* variable, const char* fallback);

// Creates each missing folder of the absolute path, private to the user,
// and syncs the parent of each it creates. Returns 0 or the error.
int MakeFolders(const std::string& path);

// The folder an absolute path lies in; "/" for "/" and what lies in it.
std::string ParentOf(const std::string& path);

// Syncs the folder's entries. Returns 0 or the error.
int SyncFolder(const std::string& folder);

// Throws IoFailure when the folder, where it exists, is not the user's own:
// it, or a link in its place, belongs to another user (root excepted for
// the link), or others may write to it. Then nothing in it may be trusted.
void RequireOwnFolder(const std::string& folder);

// Why a file or folder, as fstat gives it, is not the user's own; nothing
// when it is.
std::optional<FailureCause> OwnershipFault(const struct stat& info);

}  // namespace savefile

// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The user's own folders, as the XDG base directories name them, and the
// small folder chores that keeping files in them takes.

#include <string>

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

}  // namespace savefile

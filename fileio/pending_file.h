// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A new file that shows under its name only once it is whole: written
// unnamed (O_TMPFILE), synced, then linked in, so a kill at any moment leaves
// either nothing or the whole file. Where the file system has no unnamed files
// (FUSE), a hidden stand-in takes its place; it is locked while in use, and
// the next pending file of the same stand-in name clears what a killed one
// left.

#include <functional>
#include <string>

namespace savefile {

class PendingFile {
public:
    // Check error() before use. `standInName` is the stand-in's name in the
    // folder, used only where unnamed files are not supported.
    PendingFile(const std::string& folder, const std::string& standInName);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // 0, or why the file could not be made.
    int error() const { return m_error; }
    int fd() const { return m_fd; }

    // Gives the file `path`, never replacing a file already there (EEXIST).
    // Returns 0 or the error. Sync the file first, and its folder after.
    int Publish(const std::string& path);

    // Syncs the file, gives it the first name `nameFor(0)`, `nameFor(1)`, ...
    // in `folder` not already taken (an empty name ends the search), then
    // syncs the folder so the name survives a power cut; a name whose folder
    // could not be synced is taken back. Returns 0 or the error, with `path`
    // the name given or the last one tried.
    int PublishDurably(const std::string& folder, const std::function<std::string(unsigned attempt)>& nameFor,
                       std::string& path);

private:
    int m_fd = -1;
    int m_error = 0;
    std::string m_standIn;  // empty for an unnamed file
};

// Removes the stand-ins that killed pending files left in the folder, those
// whose names start with `prefix` and end in ".partial", and that nobody holds.
void RemoveStaleStandIns(const std::string& folder, const std::string& prefix);

}  // namespace savefile

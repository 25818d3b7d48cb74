// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// An input/output failure while a save file is open. It abandons the whole
// command that was running, so it travels as an exception up to the window's
// command handling, which shows the failure report.

#include <stdexcept>
#include <string>

namespace savefile {

enum class FailureCause {
    Generic,
    FileNotFound,
    BadPath,
    TooManyOpenFiles,
    AccessDenied,
    InvalidFile,
    RemoveCurrentDir,
    DirectoryFull,
    BadSeek,
    HardwareIo,
    SharingViolation,
    LockViolation,
    DiskFull,
    EndOfFile,
    // Our own folders and files must be ours alone to be trusted.
    OwnedByAnother,
    WritableByOthers,
    // A folder on a mount whose server has stopped.
    NotAnswering,
};

FailureCause CauseFromErrno(int error);

class IoFailure : public std::runtime_error {
public:
    // `path` is the file's full path for a failed or short write, empty otherwise.
    IoFailure(FailureCause cause, std::string path);

    FailureCause cause() const { return m_cause; }
    const std::string& path() const { return m_path; }

private:
    FailureCause m_cause;
    std::string m_path;
};

// The text of the failure report, with the path filled in, at most 127 characters.
std::string FailureReportText(const IoFailure& failure);

// The help number of the report's text, for the help request.
unsigned FailureReportHelpId(FailureCause cause);

}  // namespace savefile

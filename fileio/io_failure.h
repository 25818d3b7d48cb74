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

// The step of a Reset or restore that failed before the save was touched,
// where the user is told which, rather than given the bare report.
enum class FailedStep { Other, Backup, ResetJournal, RestoreJournal };

class IoFailure : public std::runtime_error {
public:
    // `path` is the file's full path for a failed or short write, empty otherwise.
    IoFailure(FailureCause cause, std::string path);
    // The cause read from errno, which is kept for its system text.
    static IoFailure FromErrno(int error, std::string path);

    FailureCause cause() const { return m_cause; }
    const std::string& path() const { return m_path; }
    int error() const { return m_error; }

    // This failure, as the failure of one step for the save in the folder.
    IoFailure During(FailedStep step, std::string savePath, std::string folder) const;
    FailedStep step() const { return m_step; }
    const std::string& savePath() const { return m_savePath; }
    const std::string& folder() const { return m_folder; }

private:
    FailureCause m_cause;
    std::string m_path;
    int m_error = 0;
    FailedStep m_step = FailedStep::Other;
    std::string m_savePath;
    std::string m_folder;
};

// The system's words for the failure's cause: "No space left on device".
std::string SystemText(const IoFailure& failure);

// The text of the failure report, with the path filled in, at most 127 characters.
std::string FailureReportText(const IoFailure& failure);

// The help number of the report's text, for the help request.
unsigned FailureReportHelpId(FailureCause cause);

}  // namespace savefile

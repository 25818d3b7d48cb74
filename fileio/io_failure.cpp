// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fileio/io_failure.h"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace savefile {

namespace {

// Turns errno values into failure causes, and causes into words for the user. An IoFailure is
// built from a bare cause, or through FromErrno, which also keeps the number; During then makes a
// copy marked with the step, the save and the folder. SystemText and FailureReportText read the
// finished exception: one gives a short phrase, the other a whole sentence with the path filled
// in, cut to the length set here.
constexpr std::size_t kMaxReportLength = 127;

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new cause without a text. The return after it serves values outside the enum.
std::string_view ReportTemplate(FailureCause cause)
{
    switch (cause) {
    case FailureCause::Generic: return "An unknown error occurred while accessing %1.";
    case FailureCause::FileNotFound: return "%1 was not found.";
    case FailureCause::BadPath: return "%1 contains an invalid path.";
    case FailureCause::TooManyOpenFiles:
        return "%1 could not be opened because there are too many open files.";
    case FailureCause::AccessDenied: return "Access to %1 was denied.";
    case FailureCause::InvalidFile: return "An invalid file handle was associated with %1.";
    case FailureCause::RemoveCurrentDir:
        return "%1 could not be removed because it is the current directory.";
    case FailureCause::DirectoryFull:
        return "%1 could not be created because the directory is full.";
    case FailureCause::BadSeek: return "Seek failed on %1";
    case FailureCause::HardwareIo: return "A hardware I/O error was reported while accessing %1.";
    case FailureCause::SharingViolation: return "A sharing violation occurred while accessing %1.";
    case FailureCause::LockViolation: return "A locking violation occurred while accessing %1.";
    case FailureCause::DiskFull: return "Disk full while accessing %1.";
    case FailureCause::EndOfFile: return "An attempt was made to access %1 past its end.";
    case FailureCause::OwnedByAnother: return "%1 belongs to another user.";
    case FailureCause::WritableByOthers: return "%1 can be written by others.";
    case FailureCause::NotAnswering: return "%1 does not answer.";
    }
    return "An unknown error occurred while accessing %1.";
}

}  // namespace

// Several numbers fold into one cause, so the way back is lost: ENOSPC, EDQUOT and EFBIG all
// become DiskFull.
FailureCause CauseFromErrno(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return FailureCause::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS: return FailureCause::AccessDenied;
    case EIO: return FailureCause::HardwareIo;
    case ETIMEDOUT: return FailureCause::NotAnswering;
    case ENOENT: return FailureCause::FileNotFound;
    case ENAMETOOLONG:
    case ENOTDIR: return FailureCause::BadPath;
    case EMFILE:
    case ENFILE: return FailureCause::TooManyOpenFiles;
    case EBADF: return FailureCause::InvalidFile;
    case ETXTBSY:
    case EBUSY: return FailureCause::SharingViolation;
    case ENOLCK:
    case EDEADLK: return FailureCause::LockViolation;
    case ESPIPE:
    case EOVERFLOW: return FailureCause::BadSeek;
    default: return FailureCause::Generic;
    }
}

// what() holds the template with its %1 still unfilled; FailureReportText puts the path in. The
// error number stays 0, which SystemText reads as "no errno known".
IoFailure::IoFailure(FailureCause cause, std::string path)
    : std::runtime_error(std::string(ReportTemplate(cause))), m_cause(cause), m_path(std::move(path))
{
}

IoFailure IoFailure::FromErrno(int error, std::string path)
{
    IoFailure failure(CauseFromErrno(error), std::move(path));
    failure.m_error = error;
    return failure;
}

// Works on a copy, so the cause, path and error number carry over and this failure stays
// unchanged.
IoFailure IoFailure::During(FailedStep step, std::string savePath, std::string folder) const
{
    IoFailure failure(*this);
    failure.m_step = step;
    failure.m_savePath = std::move(savePath);
    failure.m_folder = std::move(folder);
    return failure;
}

std::string SystemText(const IoFailure& failure)
{
    // These causes come before the errno text: ETIMEDOUT arrives as NotAnswering and gets the
    // words here, not those of strerror.
    switch (failure.cause()) {
    case FailureCause::OwnedByAnother: return "it belongs to another user";
    case FailureCause::WritableByOthers: return "others can write to it";
    case FailureCause::NotAnswering: return "it does not answer";
    default: break;
    }
    // The kept number is more exact than the cause: EROFS is described as itself, though its cause
    // is AccessDenied.
    if (failure.error() != 0)
        return std::strerror(failure.error());
    // Built from a cause alone, so one typical errno stands for each cause.
    switch (failure.cause()) {
    case FailureCause::FileNotFound: return std::strerror(ENOENT);
    case FailureCause::BadPath: return std::strerror(ENOTDIR);
    case FailureCause::AccessDenied: return std::strerror(EACCES);
    case FailureCause::DiskFull: return std::strerror(ENOSPC);
    case FailureCause::HardwareIo: return std::strerror(EIO);
    case FailureCause::TooManyOpenFiles: return std::strerror(EMFILE);
    default: return "an unknown error";
    }
}

std::string FailureReportText(const IoFailure& failure)
{
    std::string text(ReportTemplate(failure.cause()));
    if (const auto at = text.find("%1"); at != std::string::npos)
        text.replace(at, 2, failure.path());
    // The cut takes the end of the sentence: a path of 120 bytes before " was not found." makes
    // 135, and only " was no" is left after it.
    if (text.size() > kMaxReportLength)
        text.resize(kMaxReportLength);
    return text;
}

// Generic gives 0xF121 and DiskFull, twelve places on, 0xF12D. A cause inserted between others
// shifts the numbers of those after it.
unsigned FailureReportHelpId(FailureCause cause)
{
    // The report texts are numbered in the order of the causes.
    return 0xF121 + static_cast<unsigned>(cause);
}

}  // namespace savefile

// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "savefile/failure_message.h"

#include <initializer_list>
#include <string_view>

namespace savefile {

namespace {

// Turns a failure into the text the user reads. The failed step picks one of three templates,
// whose markers are filled with the save's path, the folder and the system's reason, in that
// order; other failures use the general report.
constexpr std::string_view kBackupNotMade =
    "Couldn't make a backup of %1 in %2 (%3). The save has not been changed.";
constexpr std::string_view kResetNotRecorded =
    "Couldn't record the Reset of %1 in %2 (%3). The save has not been changed.";
constexpr std::string_view kRestoreNotRecorded =
    "Couldn't record the restore of %1 in %2 (%3). The save has not been changed.";

// The text with %1, %2 and %3 filled in, each once.
std::string Filled(std::string_view text, std::initializer_list<std::string> values)
{
    std::string filled(text);
    char marker = '1';
    // The marker counts up with the values, so the first goes to %1 and the second to %2; a value
    // without a marker is dropped.
    for (const std::string& value : values) {
        const std::string place = {'%', marker++};
        if (const auto at = filled.find(place); at != std::string::npos)
            filled.replace(at, place.size(), value);
    }
    return filled;
}

}  // namespace

std::string FailureMessage(const IoFailure& failure)
{
    std::string_view text;
    switch (failure.step()) {
    // Returns at once, so Filled is reached with a template chosen.
    case FailedStep::Other: return FailureReportText(failure);
    case FailedStep::Backup: text = kBackupNotMade; break;
    case FailedStep::ResetJournal: text = kResetNotRecorded; break;
    case FailedStep::RestoreJournal: text = kRestoreNotRecorded; break;
    }
    return Filled(text, {failure.savePath(), failure.folder(), SystemText(failure)});
}

}  // namespace savefile

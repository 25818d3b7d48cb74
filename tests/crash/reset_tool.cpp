// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The save-file operations without a window, for the crash tests, which run
// it under strace to kill it or fail it at a chosen system call.
//
//   reset_tool reset PATH   Reset with seed 0xA1B2C3D4 and the name "Crashed".
//   reset_tool open PATH    The validity test, as every command starts.
//   reset_tool restore PATH COPY
//                           Puts the backup COPY back over the save.
//
// Messages and the failure report go to standard output. Exit status: 0 the
// Reset or restore wrote or the file is valid, 1 stopped or invalid, 3 a
// failure report.

#include "fileio/io_failure.h"
#include "savefile/save_file.h"
#include "savefile/save_restore.h"

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

class PrintingHost : public savefile::SaveFileHost {
public:
    void ShowMessage(std::string_view text, const std::optional<std::string>&) override
    {
        std::printf("message: %.*s\n", int(text.size()), text.data());
    }
    std::optional<savefile::ResetValues> TakeResetValues() override
    {
        return savefile::ResetValues{0xA1B2C3D4, "Crashed"};
    }
};

}  // namespace

int main(int argc, char* argv[])
{
    const bool restore = argc == 4 && std::strcmp(argv[1], "restore") == 0;
    if (!restore && (argc != 3 || (std::strcmp(argv[1], "reset") != 0 && std::strcmp(argv[1], "open") != 0))) {
        std::fprintf(stderr, "usage: reset_tool reset|open PATH, or reset_tool restore PATH COPY\n");
        return 2;
    }
    std::signal(SIGXFSZ, SIG_IGN);
    PrintingHost host;
    try {
        if (restore)
            return savefile::RestoreBackup(argv[2], argv[3], host) == savefile::RestoreOutcome::Restored ? 0 : 1;
        if (std::strcmp(argv[1], "open") == 0)
            return savefile::IsValidSaveFile(argv[2], host) ? 0 : 1;
        if (!savefile::IsValidSaveFile(argv[2], host))
            return 1;
        return savefile::ApplyReset(argv[2], host) == savefile::ResetOutcome::Written ? 0 : 1;
    } catch (const savefile::IoFailure& failure) {
        std::printf("failure: %s\n", savefile::FailureReportText(failure).c_str());
        return 3;
    }
}

// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "savefile/save_opening.h"

#include "format/layout.h"
#include "journal/reset_journal.h"
#include "journal/restore_journal.h"

#include <array>

namespace savefile {

// Opens a save for the operations that follow: OpenSave takes the file, plays back the two
// journals through it, reports each one that had work to do, and only then hands the file over.
std::string WithPath(std::string_view text, const std::string& path)
{
    const std::size_t at = text.find("%1");
    return std::string(text.substr(0, at)) + path + std::string(text.substr(at + 2));
}

std::optional<ExclusiveFile> OpenSave(const std::string& path, SaveFileHost& host)
{
    auto file = ExclusiveFile::Open(path);
    if (!file) {
        host.ShowMessage(kCouldNotOpen, path);
        return file;
    }
    if (PlayBackJournal(*file))
        host.ShowMessage(WithPath(kResetInterrupted, file->fullPath()), std::nullopt);
    if (PlayBackRestoreJournal(*file))
        host.ShowMessage(WithPath(kRestoreInterrupted, file->fullPath()), std::nullopt);
    return file;
}

bool HasSaveSignature(ExclusiveFile& file)
{
    std::array<std::uint8_t, kSignature.offset + kSignature.width> start{};
    // Only the bytes actually read are passed on, so the zeros that fill the array past a short
    // file's end don't count.
    return StartsWithSignature(std::span(start).first(file.ReadAt(0, start)));
}

}  // namespace savefile

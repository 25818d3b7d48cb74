// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "savefile/save_opening.h"

#include "savefile/layout.h"
#include "savefile/reset_journal.h"
#include "savefile/restore_journal.h"

namespace savefile {

namespace {

std::string WithPath(std::string_view text, const std::string& path)
{
    const std::size_t at = text.find("%1");
    return std::string(text.substr(0, at)) + path + std::string(text.substr(at + 2));
}

}  // namespace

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
    for (std::size_t index = 0; index < kSignature.width; ++index) {
        std::uint8_t byte = 0;
        if (file.ReadAt(kSignature.offset + index, {&byte, 1}) != 1 || !IsAcceptedSignatureByte(index, byte))
            return false;
    }
    return true;
}

}  // namespace savefile

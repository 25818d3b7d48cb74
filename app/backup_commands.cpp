// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/backup_commands.h"

#include "app/console.h"
#include "app/console_host.h"
#include "backups/save_backup.h"
#include "fileio/exclusive_file.h"
#include "savefile/save_restore.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>
#include <vector>

namespace {

// Carries out the two backup commands that run with no window. Both build their list of copies
// from the save's full path and the backups folder, so the number printed beside a copy is the one
// that restores it, as long as no copy comes or goes between the two runs. Printing gathers its
// lines first and writes them in one go.
constexpr int kFailed = 1;

QByteArray MadeText(const std::string& fullPath, const std::string& copy)
{
    const auto made = savefile::BackupMadeAt(fullPath, copy);
    if (!made)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", made->year, made->month, made->day, made->hour,
                  made->minute, made->second);
    return text;
}

// A tab or a line break in a name would break the line it is printed on.
QByteArray NameText(std::string name)
{
    // Without the cast, a signed char would make Latin-1 letters from 0x80 up negative, hence
    // below 0x20, and print them as '?'.
    for (char& c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    return QFile::encodeName(QString::fromLatin1(name));
}

}  // namespace

int PrintBackups(const std::string& path)
{
    const std::string fullPath = savefile::FullPath(path);
    QByteArray lines;
    int number = 0;
    for (const std::string& copy : savefile::ListBackups(fullPath, savefile::BackupsFolder())) {
        const savefile::CopySummary summary = savefile::SummarizeCopy(copy);
        const bool save = summary.kind == savefile::CopySummary::Kind::Save;
        lines += QByteArray::number(++number) + '\t' + MadeText(fullPath, copy) + '\t'
            + (save ? NameText(summary.name) : QByteArray("-")) + '\t'
            + (save ? QByteArray::number(summary.seed) : QByteArray("-")) + '\n';
    }
    // With no copies nothing is written, so even a closed standard output counts as success.
    return lines.isEmpty() || WriteStandardOutput(lines) ? 0 : kFailed;
}

int RestoreNumberedBackup(const std::string& path, int number, ConsoleHost& host)
{
    const std::vector<std::string> copies = savefile::ListBackups(savefile::FullPath(path), savefile::BackupsFolder());
    // The number must be at least 1, which the command-line parser ensures; here it is held
    // against the list's upper end, so copy 1 is index 0 below.
    if (number > int(copies.size())) {
        host.Say(copies.empty() ? std::string(savefile::kNoBackupsYet)
                                : "There is no backup " + std::to_string(number) + "; --backups lists "
                                      + std::to_string(copies.size()) + ".");
        return kFailed;
    }
    const auto restored = savefile::RestoreBackup(path, copies[std::size_t(number) - 1], host);
    return restored == savefile::RestoreOutcome::Restored ? 0 : kFailed;
}

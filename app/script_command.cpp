// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/script_command.h"

#include "app/app_names.h"
#include "app/backup_commands.h"
#include "app/console.h"
#include "app/console_host.h"

#include "fileio/io_failure.h"
#include "savefile/failure_message.h"
#include "savefile/save_file.h"
#include "savefile/seed_generator.h"
#include "settings/settings_store.h"
#include "ui/path_bytes.h"
#include "ui/seed_text.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kFailed = 1;
constexpr int kUsageError = 2;
// As the name field: at most this many characters, each one the save holds.
constexpr qsizetype kNameLimit = 14;
constexpr const char* kNoneRemembered = "No save is remembered yet: name one, or open one in the window first.";

// False when they could not be written in full (said on standard error).
bool PrintValues(const savefile::ResetValues& values)
{
    return WriteStandardOutput("name=" + QFile::encodeName(QString::fromLatin1(values.name)) + "\nseed="
                               + QByteArray::number(values.seed) + '\n');
}

// Below the blank: a line break in a name would print as a line of its own.
bool IsControl(QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; }

// The save the window remembers, as the window would open it; nothing when
// none is remembered or its path names no file exactly.
std::optional<std::string> RememberedSave()
{
    // Named after the program's own file, as the window's settings are.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    const SettingsStore settings(SettingsStore::DefaultFilePath(WorkOutAppNames(program).settingsFileName));
    const QString path = settings.RememberedSavePath();
    if (path.isEmpty())
        return std::nullopt;
    return PathToBytes(path);
}

int Usage(const QString& text)
{
    std::fprintf(stderr, "lanternmoss: %s\n", text.toLocal8Bit().constData());
    return kUsageError;
}

// The save's name and seed as the window's Reload reads them; nothing when
// it is no save or cannot be read (said on standard error).
std::optional<savefile::ResetValues> ReadValues(const std::string& path, ConsoleHost& host)
{
    if (!QFile::exists(QFile::decodeName(path.c_str()))) {
        host.Say(savefile::kDoesNotExist);
        return std::nullopt;
    }
    if (!savefile::IsValidSaveFile(path, host)) {
        if (!host.Said())  // it could be read, and is no save
            host.Say(savefile::kCurrentFileInvalid);
        return std::nullopt;
    }
    // A save too short to hold the name or the seed has no values to print.
    savefile::ResetValues values;
    const auto name = savefile::ReadCharacterName(path, host);
    if (name.outcome != savefile::ReadOutcome::Read || !name.whole)
        return std::nullopt;
    values.name = name.name;
    bool seedWhole = false;
    if (savefile::ReadDungeonSeed(path, values.seed, host, &seedWhole) != savefile::ReadOutcome::Read || !seedWhole)
        return std::nullopt;
    return values;
}

}  // namespace

int RunScriptCommand(const CommandLine& line)
{
    // What the fields would refuse is refused before the save is touched.
    std::optional<std::uint32_t> seed;
    if (line.seedText) {
        seed = ParseExactSeedText(*line.seedText);
        if (!seed) {
            if (ParseSeedText(*line.seedText))
                return Usage(QStringLiteral("--seed: at most 4294967295."));
            return Usage(QStringLiteral("--seed: Please enter a positive integer."));
        }
    }
    std::optional<std::string> name;
    if (line.name) {
        const bool fits = line.name->size() <= kNameLimit
            && std::all_of(line.name->cbegin(), line.name->cend(), [](QChar c) { return c.unicode() <= 0xFF; });
        if (!fits)
            return Usage(QStringLiteral("--name: at most %1 characters, each one a save can hold.").arg(kNameLimit));
        if (std::any_of(line.name->cbegin(), line.name->cend(), IsControl))
            return Usage(QStringLiteral("--name: no control characters (such as a line break)."));
        name = line.name->toLatin1().toStdString();
    }

    std::string path;
    if (!line.savePath.isEmpty()) {
        path = QFile::encodeName(line.savePath).toStdString();
    } else if (const auto remembered = RememberedSave()) {
        path = *remembered;
    } else {
        std::fprintf(stderr, "lanternmoss: %s\n", kNoneRemembered);
        return kFailed;
    }
    ConsoleHost host(path);
    try {
        if (line.script == ScriptCommand::Backups)
            return PrintBackups(path);
        if (line.script == ScriptCommand::Restore)
            return RestoreNumberedBackup(path, line.backupNumber, host);
        auto values = ReadValues(path, host);
        if (!values)
            return kFailed;
        if (line.script == ScriptCommand::Show)
            return PrintValues(*values) ? 0 : kFailed;
        if (line.randomSeed) {
            // The window's generator, but seeded so that two runs within one
            // second draw apart.
            SeedGenerator generator;
            generator.SetGeneratorSeed(ReadUnpredictableSeed());
            values->seed = generator.DrawSeed();
        } else if (seed) {
            values->seed = *seed;
        }
        if (name)
            values->name = *name;
        host.SetValues(*values);
        if (savefile::ApplyReset(path, host) != savefile::ResetOutcome::Written)
            return kFailed;
        // The save is reset; a script that cannot learn the seed must still fail.
        return PrintValues(*values) ? 0 : kFailed;
    } catch (const savefile::IoFailure& failure) {
        host.Say(savefile::FailureMessage(failure));
        return kFailed;
    }
}

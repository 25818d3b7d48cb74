// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/script_command.h"

#include "fileio/io_failure.h"
#include "savefile/save_file.h"
#include "savefile/seed_generator.h"
#include "ui/seed_text.h"

#include <QFile>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kFailed = 1;
constexpr int kUsageError = 2;
// As the name field: at most this many characters, each one the save holds.
constexpr qsizetype kNameLimit = 14;

// The window's messages, on standard error with the save's path.
class ConsoleHost : public savefile::SaveFileHost {
public:
    explicit ConsoleHost(std::string path) : m_path(std::move(path)) {}

    void ShowMessage(std::string_view text, const std::optional<std::string>&) override
    {
        Say(text);
        m_said = true;
    }
    std::optional<savefile::ResetValues> TakeResetValues() override { return m_values; }

    void Say(std::string_view text) const
    {
        std::fprintf(stderr, "lanternmoss: %s: %.*s\n", m_path.c_str(), int(text.size()), text.data());
    }
    void SetValues(savefile::ResetValues values) { m_values = std::move(values); }
    bool Said() const { return m_said; }

private:
    std::string m_path;
    bool m_said = false;
    std::optional<savefile::ResetValues> m_values;
};

void PrintValues(const savefile::ResetValues& values)
{
    std::printf("name=%s\nseed=%u\n", QFile::encodeName(QString::fromLatin1(values.name)).constData(),
                unsigned(values.seed));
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
    savefile::ResetValues values;
    const auto name = savefile::ReadCharacterName(path, host);
    if (name.outcome != savefile::ReadOutcome::Read)
        return std::nullopt;
    values.name = name.name;
    if (savefile::ReadDungeonSeed(path, values.seed, host) != savefile::ReadOutcome::Read)
        return std::nullopt;
    return values;
}

}  // namespace

int RunScriptCommand(const CommandLine& line)
{
    // What the fields would refuse is refused before the save is touched.
    std::optional<std::uint32_t> seed;
    if (line.seedText) {
        seed = ParseSeedText(*line.seedText);
        if (!seed)
            return Usage(QStringLiteral("--seed: Please enter a positive integer."));
    }
    std::optional<std::string> name;
    if (line.name) {
        const bool fits = line.name->size() <= kNameLimit
            && std::all_of(line.name->cbegin(), line.name->cend(), [](QChar c) { return c.unicode() <= 0xFF; });
        if (!fits)
            return Usage(QStringLiteral("--name: at most %1 characters, each one a save can hold.").arg(kNameLimit));
        name = line.name->toLatin1().toStdString();
    }

    const std::string path = QFile::encodeName(line.savePath).toStdString();
    ConsoleHost host(path);
    try {
        auto values = ReadValues(path, host);
        if (!values)
            return kFailed;
        if (line.script == ScriptCommand::Show) {
            PrintValues(*values);
            return 0;
        }
        if (line.randomSeed) {
            SeedGenerator generator;  // seeded from the clock, as the window's at start
            generator.SetGeneratorSeed(static_cast<std::uint32_t>(ReadClockSeconds()));
            values->seed = generator.DrawSeed();
        } else if (seed) {
            values->seed = *seed;
        }
        if (name)
            values->name = *name;
        host.SetValues(*values);
        if (savefile::ApplyReset(path, host) != savefile::ResetOutcome::Written)
            return kFailed;
        PrintValues(*values);
        return 0;
    } catch (const savefile::IoFailure& failure) {
        host.Say(savefile::FailureReportText(failure));
        return kFailed;
    }
}

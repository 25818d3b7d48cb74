// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/command_line.h"
#include "app/console.h"
#include "app/reseed_app.h"
#include "app/script_command.h"

#include <csignal>
#include <cstdio>

namespace {

// A help or version text that could not be written is a failure, as for
// the core utilities: `lanternmoss --version >/dev/full` exits 1.
int Answer(const CommandLine& line)
{
    std::fputs(line.errors.toLocal8Bit().constData(), stderr);
    if (!WriteStandardOutput(line.output.toLocal8Bit()))
        return 1;
    return line.exitStatus;
}

}  // namespace

int main(int argc, char* argv[])
{
    GuardStandardStreams();
    // An exceeded file-size limit, or a reader of our output gone, must fail
    // the write and be reported, not kill us.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);

    // Without arguments, as from the desktop's menu, there is nothing to parse.
    if (argc <= 1)
        return CReseedApp(argc, argv).InitInstance();

    // --help and --version are answered before anything needs a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine early = ParseCommandLine(arguments, QStringLiteral(PROJECT_VERSION), false);
    if (early.exit)
        return Answer(early);
    if (early.script != ScriptCommand::None)
        return RunScriptCommand(early);  // no display, so no application object

    CReseedApp app(argc, argv);  // takes Qt's own options out of the arguments
    const CommandLine line = ParseCommandLine(QCoreApplication::arguments(), QStringLiteral(PROJECT_VERSION), true);
    if (line.exit)
        return Answer(line);
    return app.InitInstance(line.savePath, line.showBackups);
}

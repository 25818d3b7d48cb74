// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/command_line.h"
#include "app/reseed_app.h"

#include <csignal>
#include <cstdio>

namespace {

int Answer(const CommandLine& line)
{
    std::fputs(line.output.toLocal8Bit().constData(), stdout);
    std::fputs(line.errors.toLocal8Bit().constData(), stderr);
    return line.exitStatus;
}

}  // namespace

int main(int argc, char* argv[])
{
    // An exceeded file-size limit must fail the write and be reported, not kill us.
    std::signal(SIGXFSZ, SIG_IGN);

    // Without arguments, as from the desktop's menu, there is nothing to parse.
    if (argc <= 1)
        return CReseedApp(argc, argv).InitInstance();

    // --help and --version are answered before anything needs a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const CommandLine early = ParseCommandLine(arguments, QStringLiteral(PROJECT_VERSION), false); early.exit)
        return Answer(early);

    CReseedApp app(argc, argv);  // takes Qt's own options out of the arguments
    const CommandLine line = ParseCommandLine(QCoreApplication::arguments(), QStringLiteral(PROJECT_VERSION), true);
    if (line.exit)
        return Answer(line);
    return app.InitInstance(line.savePath);
}

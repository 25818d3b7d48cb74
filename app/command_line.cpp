// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/command_line.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace {

// The exit status of a command line that cannot be used.
constexpr int kUsageError = 2;

// Shared by two refusals: these options beside a command other than --reset, and these options
// with no command at all.
constexpr QLatin1String kResetOptionsAlone("--seed, --random and --name go with --reset.");

// The options every Qt program takes, which the application object takes
// out of the arguments when it starts.
const QStringList& QtOptions()
{
    // Names stand without dashes, as the parser reports unknown options, so the two can be
    // compared directly. The list is built on the first call and kept.
    static const QStringList qtOptions{
        QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
        QStringLiteral("plugin"), QStringLiteral("qmljsdebugger"), QStringLiteral("qwindowgeometry"),
        QStringLiteral("qwindowicon"), QStringLiteral("qwindowtitle"), QStringLiteral("reverse"),
        QStringLiteral("session"), QStringLiteral("display"), QStringLiteral("geometry"), QStringLiteral("title"),
        QStringLiteral("icon"), QStringLiteral("name"), QStringLiteral("visual"), QStringLiteral("style"),
        QStringLiteral("stylesheet"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
        QStringLiteral("dograb"), QStringLiteral("sync")};
    return qtOptions;
}

// Made absolute, but not tidied: "link/.." is where the link's target's
// parent is, as the file system resolves it, not where the text says.
QString AbsoluteAsGiven(const QString& path)
{
    // With the current folder /home/u, "saves/a" becomes "/home/u/saves/a"; a path that is already
    // absolute passes unchanged.
    return QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
}

// An empty list gives false: a parse that failed with no unknown option, such as --seed without
// its value, is a real error that Qt's own parsing would not cure.
bool AllQtOptions(const QStringList& names)
{
    for (const QString& name : names) {
        if (!QtOptions().contains(name))
            return false;
    }
    return !names.isEmpty();
}

// The arguments without Qt's options and their values, as near as can be
// told before Qt has looked at them.
QStringList WithoutQtOptions(const QStringList& arguments)
{
    // Options that stand alone. The argument after one of these is not its value and must not be
    // skipped with it.
    static const QStringList flags{QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
                                   QStringLiteral("dograb"), QStringLiteral("sync")};
    QStringList kept;
    // For {program, -platform, offscreen, --version} this keeps {program, --version}: the option
    // is dropped and its value is stepped over.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QStringLiteral("--")) {
            // The "--" itself is kept too, so that the parser still takes what follows as file
            // names even when they begin with a dash.
            kept << arguments.mid(i);  // no options after it
            break;
        }
        // The program's path is kept whatever it begins with, since the parser expects it in first
        // place.
        if (i == 0 || !argument.startsWith(QLatin1Char('-'))) {
            kept << argument;
            continue;
        }
        // Takes off one or two dashes and cuts at the first '=', so "-platform=xcb" and
        // "--platform" both come down to "platform".
        QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
        const bool hasValue = name.contains(QLatin1Char('='));
        name = name.section(QLatin1Char('='), 0, 0);
        if (!QtOptions().contains(name)) {
            kept << argument;
            continue;
        }
        // In "-platform=xcb" the value is part of the same argument; in "-platform xcb" it is the
        // next one. If that is missing, the index merely runs past the end and the loop stops.
        if (!hasValue && !flags.contains(name))
            ++i;  // its value
    }
    return kept;
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments, const QString& version, bool final)
{
    const QString program = arguments.isEmpty() ? QStringLiteral("lanternmoss")
                                                : QFileInfo(arguments.constFirst()).fileName();
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);  // -platform, as Qt takes it
    parser.setApplicationDescription(QStringLiteral("Gives a Diablo single-player save a fresh dungeon."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption showOption(QStringLiteral("show"),
                                        QStringLiteral("Print the save's name= and seed= lines, and exit."));
    const QCommandLineOption resetOption(
        QStringLiteral("reset"), QStringLiteral("Reset the save as the window's Reset does, print its name= and "
                                                "seed= lines, and exit."));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("With --reset: the new seed."),
                                        QStringLiteral("N"));
    const QCommandLineOption randomOption(QStringLiteral("random"),
                                          QStringLiteral("With --reset: a new seed drawn as Randomize does."));
    const QCommandLineOption nameOption(QStringLiteral("name"),
                                        QStringLiteral("With --reset: the new character name."),
                                        QStringLiteral("NAME"));
    const QCommandLineOption backupsOption(
        QStringLiteral("backups"), QStringLiteral("Print the save's backups, newest first: number, time made, "
                                                  "name and seed, tab-separated, and exit."));
    const QCommandLineOption restoreOption(
        QStringLiteral("restore"), QStringLiteral("Restore backup N (1 is the newest) over the save as the backups "
                                                  "window's Restore does, without asking, and exit."),
        QStringLiteral("N"));
    const QCommandLineOption showBackupsOption(QStringLiteral("show-backups"),
                                               QStringLiteral("Open the window and its list of the save's backups."));
    parser.addOptions({showOption, resetOption, backupsOption, restoreOption, seedOption, randomOption, nameOption,
                       showBackupsOption});
    parser.addPositionalArgument(QStringLiteral("save"),
                                 QStringLiteral("The save file to open, show or reset in place of the "
                                                "remembered one."),
                                 QStringLiteral("[save]"));
    // The usage line names the program by its file name alone, with or
    // without an application object around.
    const auto helpText = [&] {
        // Replaces what stands between "Usage: " and " [options]" with the bare file name. If the
        // text is laid out otherwise, it is left as the parser made it.
        QString text = parser.helpText();
        const QString usage = QStringLiteral("Usage: ");
        const qsizetype end = text.indexOf(QStringLiteral(" [options]"));
        if (text.startsWith(usage) && end > usage.size())
            text.replace(usage.size(), end - usage.size(), program);
        return text;
    };

    CommandLine line;
    // parse() reports failure by its result, where process() would print and end the program
    // itself; the caller keeps control of output and exit status.
    const bool parsed = parser.parse(arguments);
    // The order of these branches is the precedence: help comes before version, and both before
    // the commands, so "--reset --help" prints help and touches no save.
    if (parsed && (parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all")))) {
        line.exit = true;
        line.output = helpText();
    } else if (parsed && parser.isSet(versionOption)) {
        line.exit = true;
        line.output = program + QLatin1Char(' ') + version + QLatin1Char('\n');
    } else if (parsed && (parser.isSet(showOption) || parser.isSet(resetOption) || parser.isSet(backupsOption)
                          || parser.isSet(restoreOption))) {
        // A script's command: checked here, run with no window.
        const int commands = int(parser.isSet(showOption)) + int(parser.isSet(resetOption))
            + int(parser.isSet(backupsOption)) + int(parser.isSet(restoreOption));
        QString error;
        bool restoreNumberValid = false;
        // Without --restore the value is an empty string, which gives 0 and an invalid flag. That
        // does no harm, as the flag is looked at only when --restore was given.
        const int restoreNumber = parser.value(restoreOption).toInt(&restoreNumberValid);
        // The first complaint that applies is the one reported. Once this test is passed, exactly
        // one command is set, and the later tests and the choice of script below rely on that.
        if (commands > 1)
            error = QStringLiteral("Give one of --show, --reset, --backups and --restore.");
        else if (!parser.isSet(resetOption)
                 && (parser.isSet(seedOption) || parser.isSet(randomOption) || parser.isSet(nameOption)))
            error = kResetOptionsAlone;
        else if (parser.isSet(showBackupsOption))
            error = QStringLiteral("--show-backups opens the window; it goes with no other command.");
        else if (parser.isSet(restoreOption) && (!restoreNumberValid || restoreNumber < 1))
            error = QStringLiteral("--restore: the number of a backup, as --backups lists it (1 is the newest).");
        else if (parser.isSet(seedOption) && parser.isSet(randomOption))
            error = QStringLiteral("Give --seed or --random, not both.");
        else if (parser.positionalArguments().size() > 1)
            error = QStringLiteral("Name one save.");
        // Returning here leaves the script at None, so a refused command line can never be run as
        // a command.
        if (!error.isEmpty()) {
            line.exit = true;
            line.exitStatus = kUsageError;
            line.errors = program + QStringLiteral(": ") + error + QStringLiteral("\n\n") + helpText();
            return line;
        }
        // One of the four is known to be set, so what is neither show, reset nor backups must be
        // restore.
        line.script = parser.isSet(showOption)      ? ScriptCommand::Show
            : parser.isSet(resetOption)             ? ScriptCommand::Reset
            : parser.isSet(backupsOption)           ? ScriptCommand::Backups
                                                    : ScriptCommand::Restore;
        // At least 1 for a restore, and 0 for the other commands, which do not use it.
        line.backupNumber = restoreNumber;
        if (!parser.positionalArguments().isEmpty())
            line.savePath = AbsoluteAsGiven(parser.positionalArguments().constFirst());
        // Set only when the option was given, so an option typed with an empty value stays
        // distinct from one left out. The text is not checked here; the command that runs it does
        // that.
        if (parser.isSet(seedOption))
            line.seedText = parser.value(seedOption);
        line.randomSeed = parser.isSet(randomOption);
        if (parser.isSet(nameOption))
            line.name = parser.value(nameOption);
    } else if (parsed && (parser.isSet(seedOption) || parser.isSet(randomOption) || parser.isSet(nameOption))) {
        // Without --reset these options would have no effect, so they are refused instead of
        // opening the window and silently ignoring them.
        line.exit = true;
        line.exitStatus = kUsageError;
        line.errors = program + QStringLiteral(": ") + kResetOptionsAlone + QStringLiteral("\n\n") + helpText();
    } else if (!parsed || parser.positionalArguments().size() > 1) {
        // The second parse is called as final, so it cannot enter this branch again and the
        // recursion ends after one step.
        if (!parsed && !final && AllQtOptions(parser.unknownOptionNames())) {
            // --help and --version are answered whatever Qt options come
            // first, before Qt, which may need a display, starts.
            const CommandLine withoutQt = ParseCommandLine(WithoutQtOptions(arguments), version, true);
            // "-platform offscreen --version" is answered at once. For "-platform offscreen save",
            // or when the second parse finds an error, the untouched default line goes back: no
            // exit and no script, which tells the caller to start Qt and parse what it leaves.
            const bool answered = (withoutQt.exit && withoutQt.exitStatus == 0) || withoutQt.script != ScriptCommand::None;
            return answered ? withoutQt : line;
        }
        line.exit = true;
        line.exitStatus = kUsageError;
        // errorText() has something to say only after a failed parse; too many saves is this
        // program's own rule and needs its own words.
        const QString error = parsed ? QStringLiteral("Only one save can be opened.") : parser.errorText();
        line.errors = program + QStringLiteral(": ") + error + QStringLiteral("\n\n") + helpText();
    } else {
        if (!parser.positionalArguments().isEmpty())
            line.savePath = AbsoluteAsGiven(parser.positionalArguments().constFirst());
        // Read on the window's path alone; beside a command the option has been refused above.
        line.showBackups = parser.isSet(showBackupsOption);
    }
    return line;
}

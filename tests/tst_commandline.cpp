// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The command line, before and after the application object has taken Qt's
// own options out of it.

#include "app/command_line.h"
#include "format/layout.h"
#include "savefile/save_file.h"
#include "savefile/seed_generator.h"

#include "save_fixture.h"

#include <csignal>

#include <unistd.h>

#include <functional>

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Checks the command line at two levels: the parser is called directly with a list of arguments,
// and the built program is started as a child process, its streams, exit status and files looked
// at afterwards. Qt Test runs a slot once per row of the `_data` slot of the same name, so the
// rows hold the cases and the slots the checks. The script tests start the program through
// StartScript(), which keeps its folders in a temporary directory; runs sharing one also share
// backups and settings. A Reset is judged against ResetByTheWindow(), which works in this process.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void realProgram_data();
    void realProgram();
    void scriptCommands_data();
    void scriptCommands();
    void outputThatCannotBeWritten_data();
    void outputThatCannotBeWritten();
    void randomDrawsApartWithinASecond();
    void backupsListedAndRestored();
    void stoppedFoldersStopTheCommand_data();
    void stoppedFoldersStopTheCommand();
};

void TestCommandLine::answers_data()
{
    QTest::addColumn<QStringList>("arguments");  // after the program's path
    // False for the pass before Qt has taken its options, true for the pass after. An option of
    // Qt's is let through in the first and is unknown in the second, as the two `-platform` rows
    // show.
    QTest::addColumn<bool>("final");
    QTest::addColumn<bool>("exit");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");  // its first line
    QTest::addColumn<QString>("errors");  // its first line
    // Filled only in rows of the final pass: before it, a word left over may still be the value of
    // one of Qt's options.
    QTest::addColumn<QString>("savePath");

    const QString usage = "Usage: lanternmoss [options] [save]";
    QTest::newRow("nothing") << QStringList() << false << false << 0 << "" << "" << "";
    QTest::newRow("--help") << QStringList{"--help"} << false << true << 0 << usage << "" << "";
    QTest::newRow("-h, after Qt's options") << QStringList{"-h"} << true << true << 0 << usage << "" << "";
    QTest::newRow("--version") << QStringList{"--version"} << false << true << 0 << "lanternmoss 1.2.3" << "" << "";
    QTest::newRow("-v") << QStringList{"-v"} << false << true << 0 << "lanternmoss 1.2.3" << "" << "";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << false << true << 2 << ""
                                    << "lanternmoss: Unknown option 'bogus'." << "";
    // A single dash starts a long option here: the error must name `bogus` whole, not its letters
    // one by one.
    QTest::newRow("unknown single-dash option") << QStringList{"-bogus"} << false << true << 2 << ""
                                                << "lanternmoss: Unknown option 'bogus'." << "";
    QTest::newRow("Qt's option, before Qt") << QStringList{"-platform", "offscreen"} << false << false << 0 << ""
                                            << "" << "";
    // One option that is not Qt's is enough to end the first pass. The parser then lists what it
    // did not know, so `style` is named beside `bogus`.
    QTest::newRow("Qt's and an unknown one") << QStringList{"-style", "x", "--bogus"} << false << true << 2 << ""
                                             << "lanternmoss: Unknown options: style, bogus." << "";
    QTest::newRow("Qt's option left after Qt") << QStringList{"-platform"} << true << true << 2 << ""
                                               << "lanternmoss: Unknown option 'platform'." << "";
    QTest::newRow("absolute save") << QStringList{"/games/Save/Game00.sav"} << true << false << 0 << "" << ""
                                   << "/games/Save/Game00.sav";
    // The path is made absolute but its `..` stays as typed. Folding it as text would give another
    // file where the folder before it is a symbolic link, the case that "a link, then .." runs
    // with real folders.
    QTest::newRow("relative save") << QStringList{"Save/../Save/Game00.sav"} << true << false << 0 << "" << ""
                                   << QDir::currentPath() + "/Save/../Save/Game00.sav";
    QTest::newRow("two saves") << QStringList{"a.sav", "b.sav"} << true << true << 2 << ""
                               << "lanternmoss: Only one save can be opened." << "";
    QTest::newRow("Qt's options, then --help") << QStringList{"-style", "fusion", "--help"} << false << true << 0
                                               << usage << "" << "";
    // `-reverse` has no value, so `-h` after it must be seen as an option of its own. With
    // `-display :99` below it is the other way round: `:99` must not get in the way of
    // `--version`.
    QTest::newRow("-reverse -h") << QStringList{"-reverse", "-h"} << false << true << 0 << usage << "" << "";
    QTest::newRow("--platform=x --help") << QStringList{"--platform=offscreen", "--help"} << false << true << 0
                                         << usage << "" << "";
    QTest::newRow("-display :99 --version") << QStringList{"-display", ":99", "--version"} << false << true << 0
                                            << "lanternmoss 1.2.3" << "" << "";
    // To the first pass `fusion` and `a.sav` are both plain words. It must not complain of two
    // saves, and it leaves the save path empty for the final pass to fill.
    QTest::newRow("Qt's options, then a save") << QStringList{"-style", "fusion", "a.sav"} << false << false << 0
                                               << "" << "" << "";
    QTest::newRow("--help-all") << QStringList{"--help-all"} << false << true << 0 << usage << "" << "";
    // `--help` takes no value, so one joined to it is an error with status 2, not a request for
    // the usage.
    QTest::newRow("--help=x") << QStringList{"--help=x"} << false << true << 2 << ""
                              << "lanternmoss: Unexpected value after '--help'." << "";
    // After `--` an argument is a file name even when it starts with a dash.
    QTest::newRow("a save named like an option") << QStringList{"--", "-x.sav"} << true << false << 0 << "" << ""
                                                  << QDir::currentPath() + "/-x.sav";
}

void TestCommandLine::answers()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, final);
    QFETCH(bool, exit);
    QFETCH(int, status);
    QFETCH(QString, output);
    QFETCH(QString, errors);
    QFETCH(QString, savePath);
    // The first element stands for the program's own path, as in argv, and is not parsed as a
    // save. The version is passed in, so the rows can expect 1.2.3 whatever the project's version
    // is.
    const CommandLine line = ParseCommandLine(QStringList{"/usr/bin/lanternmoss"} + arguments, "1.2.3", final);
    QCOMPARE(line.exit, exit);
    QCOMPARE(line.exitStatus, status);
    // section() with 0 and 0 keeps the text before the first line break, so the rows need not
    // repeat the whole usage text.
    QCOMPARE(line.output.section('\n', 0, 0), output);
    QCOMPARE(line.errors.section('\n', 0, 0), errors);
    if (!errors.isEmpty())  // the usage follows the error
        QVERIFY2(line.errors.contains("\nUsage: lanternmoss [options] [save]\n"), qPrintable(line.errors));
    QCOMPARE(line.savePath, savePath);
}

// Unlike the rows of answers(), these go through main and Qt's own start, so they also show that
// help and version are answered where no display can be opened.
void TestCommandLine::realProgram_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("toFullDisk");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");  // its first line
    QTest::addColumn<QString>("errors");
    QTest::newRow("-style fusion --help") << QStringList{"-style", "fusion", "--help"} << false << 0
                                          << "Usage: lanternmoss [options] [save]" << "";
    // PROJECT_VERSION must be a string literal: the compiler joins it to the text before it.
    QTest::newRow("-display :99 --version") << QStringList{"-display", ":99", "--version"} << false << 0
                                            << "lanternmoss " PROJECT_VERSION << "";
    // Every write to /dev/full fails with "No space left on device". `output` is empty because the
    // stream goes to that device and not back to the test.
    QTest::newRow("--version >/dev/full") << QStringList{"--version"} << true << 1 << ""
                                          << "lanternmoss: write error: No space left on device\n";
    QTest::newRow("--help >/dev/full") << QStringList{"--help"} << true << 1 << ""
                                       << "lanternmoss: write error: No space left on device\n";
}

void TestCommandLine::realProgram()
{
    // The program itself, with no display to be had.
    QFETCH(QStringList, arguments);
    QFETCH(bool, toFullDisk);
    QFETCH(int, status);
    QFETCH(QString, output);
    QFETCH(QString, errors);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without these variables Qt finds neither an X nor a Wayland display, nor a platform chosen
    // by whoever runs the tests, so the result does not depend on the desktop.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    program.setProcessEnvironment(environment);
    if (toFullDisk)
        program.setStandardOutputFile("/dev/full");
    program.start(LANTERNMOSS_BINARY, arguments);
    QVERIFY(program.waitForFinished(30000));
    // The exit code means something only after a normal exit, so a crash has to be ruled out
    // before the code is compared.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardOutput()).section('\n', 0, 0), output);
    // Standard error is compared whole, so a stray warning from Qt on these paths fails the row
    // too.
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()), errors);
}

namespace {

// The program with no display, its configuration, data and state in `dir`,
// and `child` run in the child before the program starts.
void StartScript(QProcess& program, const QTemporaryDir& dir, const QStringList& arguments,
                 const std::function<void()>& child = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    // The program's folders come from these three variables, which keeps the user's own settings,
    // backups and journals out of the tests. The callers rely on the names `data`, `state` and
    // `config` under `dir`.
    environment.insert("XDG_DATA_HOME", dir.filePath("data"));
    environment.insert("XDG_STATE_HOME", dir.filePath("state"));
    environment.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    program.setProcessEnvironment(environment);
    // QProcess calls this after the fork, once it has connected the child's streams, and before
    // the program is loaded. A stream closed here therefore stays closed for the program. It must
    // keep to plain system calls, since the child is a copy of a process that may have had other
    // threads.
    if (child)
        program.setChildProcessModifier(child);
    // Returns without waiting. The caller has to wait for the end before it reads the streams or
    // the save.
    program.start(LANTERNMOSS_BINARY, arguments);
}

// What the window's Reset writes: the save's bytes after it, for these values.
QByteArray ResetByTheWindow(const QString& path, std::uint32_t seed, const QByteArray& name)
{
    // Takes the place of the window: it hands ApplyReset() the fixed values as if they had been
    // typed into the fields, and drops the messages.
    class Fields : public savefile::SaveFileHost {
    public:
        Fields(std::uint32_t seed, QByteArray name) : m_values{seed, name.toStdString()} {}
        void ShowMessage(std::string_view, const std::optional<std::string>&) override {}
        std::optional<savefile::ResetValues> TakeResetValues() override { return m_values; }

    private:
        savefile::ResetValues m_values;
    } fields(seed, name);
    // Overwrites `path` with a fresh save, so it must not be the save under test. Both Resets then
    // start from the same bytes and can be compared.
    WriteFile(path, MakeSave());
    savefile::ApplyReset(QFile::encodeName(path).toStdString(), fields);
    return ReadFile(path);
}

}  // namespace

void TestCommandLine::scriptCommands_data()
{
    QTest::addColumn<QStringList>("arguments");  // SAVE stands for the save's path
    QTest::addColumn<QString>("save");  // "save", "missing", "not a save", "held", or a save cut off in "name" or "seed"
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("error");  // a part of standard error
    QTest::addColumn<bool>("reset");     // the window's Reset for the output's values, and a backup

    // The name and seed that MakeSave() gives a save when called without arguments. Rows that set
    // only one of the two expect the other to stay as it is here.
    const QString bob = "name=Bob\nseed=16909060\n";
    QTest::newRow("--show") << QStringList{"--show", "SAVE"} << "save" << 0 << bob << "" << false;
    QTest::newRow("--reset, its own values") << QStringList{"--reset", "SAVE"} << "save" << 0 << bob << "" << true;
    QTest::newRow("--reset --seed --name") << QStringList{"--reset", "--seed", "7", "--name", "Al", "SAVE"} << "save"
                                          << 0 << "name=Al\nseed=7\n" << "" << true;
    // The option follows the rules of the window's field: spaces around the number and a plus sign
    // are accepted, and the seed is printed back as a bare 42.
    QTest::newRow("a seed as the field takes it") << QStringList{"--reset", "--seed", " +42 ", "SAVE"} << "save" << 0
                                                  << "name=Bob\nseed=42\n" << "" << true;
    // Fourteen characters, the most a name may have, but fifteen bytes in UTF-8, where `ë` takes
    // two. The row fails if the limit is counted on the UTF-8 bytes.
    QTest::newRow("a name of 14, in Latin-1") << QStringList{"--reset", "--name", QString::fromUtf8("Zoë the Brave!"), "SAVE"}
                                              << "save" << 0 << QString::fromUtf8("name=Zoë the Brave!\nseed=16909060\n")
                                              << "" << true;
    // "random" is not the text expected but a mark that scriptCommands() looks for; it then checks
    // the form of the output and the range of the seed.
    QTest::newRow("--random") << QStringList{"--reset", "--random", "SAVE"} << "save" << 0 << "random" << "" << true;
    // 4294967295 is the largest 32-bit unsigned number. A larger seed must be refused, not cut
    // down to its low 32 bits.
    QTest::newRow("a seed above the largest") << QStringList{"--reset", "--seed", "99999999999", "SAVE"} << "save" << 2
                                              << "" << "--seed: at most 4294967295." << false;
    // The output has one line per value, so a name holding a line break could pass for a second
    // seed: this one would print `seed=5` as a line of its own.
    QTest::newRow("a name with a line break") << QStringList{"--reset", "--name", "a\nseed=5", "SAVE"} << "save" << 2
                                              << "" << "--name: no control characters" << false;
    QTest::newRow("a name with DEL") << QStringList{"--reset", "--name", "a\x7f", "SAVE"} << "save" << 2 << ""
                                     << "--name: no control characters" << false;
    QTest::newRow("--show, the name cut off") << QStringList{"--show", "SAVE"} << "name" << 1 << ""
                                              << "Game00.sav: Couldn't read name!" << false;
    QTest::newRow("--show, the seed cut off") << QStringList{"--show", "SAVE"} << "seed" << 1 << ""
                                              << "Game00.sav: Couldn't read seed!" << false;
    // The Reset was given no seed, so it needs the one in the save. With that cut off it must
    // stop, with status 1 for the file and not 2 for the command line.
    QTest::newRow("--reset, the seed cut off") << QStringList{"--reset", "SAVE"} << "seed" << 1 << ""
                                               << "Game00.sav: Couldn't read seed!" << false;
    QTest::newRow("a seed the field refuses") << QStringList{"--reset", "--seed", "-1", "SAVE"} << "save" << 2 << ""
                                              << "--seed: Please enter a positive integer." << false;
    QTest::newRow("a name too long") << QStringList{"--reset", "--name", "Fifteen letters", "SAVE"} << "save" << 2
                                     << "" << "--name: at most 14 characters" << false;
    // A single character, but one Latin-1 does not have, so it is refused with the same message as
    // a name that is too long.
    QTest::newRow("a name the save cannot hold") << QStringList{"--reset", "--name", QString::fromUtf8("魔"), "SAVE"}
                                                 << "save" << 2 << "" << "--name: at most 14 characters" << false;
    QTest::newRow("--seed and --random") << QStringList{"--reset", "--seed", "1", "--random", "SAVE"} << "save" << 2
                                         << "" << "Give --seed or --random, not both." << false;
    QTest::newRow("--show with --seed") << QStringList{"--show", "--seed", "1", "SAVE"} << "save" << 2 << ""
                                        << "--seed, --random and --name go with --reset." << false;
    QTest::newRow("--seed alone") << QStringList{"--seed", "1", "SAVE"} << "save" << 2 << ""
                                  << "--seed, --random and --name go with --reset." << false;
    QTest::newRow("--show and --reset") << QStringList{"--show", "--reset", "SAVE"} << "save" << 2 << ""
                                        << "Give one of --show, --reset, --backups and --restore." << false;
    QTest::newRow("--backups with --name") << QStringList{"--backups", "--name", "x", "SAVE"} << "save" << 2 << ""
                                           << "--seed, --random and --name go with --reset." << false;
    QTest::newRow("--restore, no number") << QStringList{"--restore", "x", "SAVE"} << "save" << 2 << ""
                                          << "--restore: the number of a backup" << false;
    // Backups are numbered from 1. Zero is therefore a mistake in the command line, status 2,
    // while 1 with no backups is a well-formed request that fails, status 1.
    QTest::newRow("--restore 0") << QStringList{"--restore", "0", "SAVE"} << "save" << 2 << ""
                                 << "--restore: the number of a backup" << false;
    QTest::newRow("--restore with no backups") << QStringList{"--restore", "1", "SAVE"} << "save" << 1 << ""
                                               << "Game00.sav: No backups of this save yet." << false;
    // An empty list is an answer and no failure: status 0 and nothing printed.
    QTest::newRow("--backups, none yet") << QStringList{"--backups", "SAVE"} << "save" << 0 << "" << "" << false;
    QTest::newRow("--show-backups with --reset") << QStringList{"--show-backups", "--reset", "SAVE"} << "save" << 2
                                                 << "" << "--show-backups opens the window" << false;
    QTest::newRow("two saves") << QStringList{"--reset", "SAVE", "SAVE"} << "save" << 2 << "" << "Name one save."
                               << false;
    // The save is written to the folder here too, but neither the arguments nor any settings name
    // it, so the program has nothing to open.
    QTest::newRow("no save, none remembered") << QStringList{"--reset"} << "save" << 1 << ""
                                              << "No save is remembered yet" << false;
    QTest::newRow("no save: the remembered one") << QStringList{"--reset", "--seed", "9"} << "remembered" << 0
                                                 << "name=Bob\nseed=9\n" << "" << true;
    QTest::newRow("a link, then ..") << QStringList{"--show", "SAVE"} << "behind a link" << 0 << bob << "" << false;
    QTest::newRow("an unknown option") << QStringList{"--reset", "--bogus", "SAVE"} << "save" << 2 << ""
                                       << "Unknown option 'bogus'." << false;
    QTest::newRow("missing") << QStringList{"--show", "SAVE"} << "missing" << 1 << ""
                             << "Game00.sav: That file does not exist." << false;
    QTest::newRow("not a save") << QStringList{"--reset", "SAVE"} << "not a save" << 1 << ""
                                << "Game00.sav: Current file is invalid." << false;
    QTest::newRow("held by another process") << QStringList{"--reset", "SAVE"} << "held" << 1 << ""
                                             << "Game00.sav: Couldn't open file!" << false;
}

void TestCommandLine::scriptCommands()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, save);
    QFETCH(int, status);
    QFETCH(QString, output);
    QFETCH(QString, error);
    QFETCH(bool, reset);
    QTemporaryDir dir;
    QString path = dir.filePath("Game00.sav");
    // `path` is where the save really is, for the test to write and read; `given` is what the
    // command line says. They differ only in the row with the link.
    QString given = path;
    if (save == "behind a link") {
        // link/.. is a/, where the save is, not the folder the text names.
        QVERIFY(QDir(dir.path()).mkpath("a/b"));
        QVERIFY(QFile::link(dir.filePath("a/b"), dir.filePath("link")));
        path = dir.filePath("a/Game00.sav");
        given = dir.filePath("link/../Game00.sav");
    } else if (save == "remembered") {
        QVERIFY(QDir(dir.path()).mkpath("config"));
        WriteFile(dir.filePath("config/lanternmoss.INI"), "[Misc]\nDiabloSavedGamePath=" + QFile::encodeName(path) + "\n");
    }
    // Kept as the bytes to compare with afterwards: a command that fails or only shows must leave
    // exactly these, also when they are no valid save.
    QByteArray before = save == "not a save" ? QByteArray(20000, 'x') : MakeSave();
    if (save == "name")
        before.truncate(3);  // the signature alone
    else if (save == "seed")
        before.truncate(savefile::kDungeonSeed.offset + 2);
    if (save != "missing")
        WriteFile(path, before);
    // The anchors limit the change to arguments that are SAVE and nothing more. A row without it
    // runs without a save on the command line, and a row with two gets the path twice.
    arguments.replaceInStrings(QRegularExpression("^SAVE$"), given);

    QProcess program;
    std::optional<FileHolder> holder;
    // Taken before the program starts and kept until it has ended, so that the save is held at
    // whatever moment the program tries to open it.
    if (save == "held")
        holder.emplace(path, FileHolder::Mode::Open);
    StartScript(program, dir, arguments);
    QVERIFY(program.waitForFinished(30000));
    holder.reset();
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    QCOMPARE(program.exitCode(), status);
    // Every string contains the empty one, so a row with "" here asks nothing of standard error.
    QVERIFY2(errors.contains(error), qPrintable(errors));
    const QString printed = QString::fromLocal8Bit(program.readAllStandardOutput());
    if (output == "random") {
        // What the window's generator draws: 0 to 32767.
        const QRegularExpression drawn("^name=Bob\nseed=([0-9]+)\n$");
        const auto match = drawn.match(printed);
        QVERIFY2(match.hasMatch() && match.captured(1).toUInt() <= 32767, qPrintable(printed));
    } else {
        QCOMPARE(printed, output);
    }
    if (!reset) {
        if (save != "missing")
            QCOMPARE(ReadFile(path), before);
        return;
    }
    // Byte for byte the window's Reset for the same values, and a backup of
    // the save as it was.
    const QString name = printed.section('\n', 0, 0).mid(5);
    const std::uint32_t seed = printed.section('\n', 1, 1).mid(5).toUInt();
    const QByteArray afterScript = ReadFile(path);
    // The save holds the name in Latin-1, so it is converted back from the printed text. The
    // comparison save is a separate file beside the first.
    QCOMPARE(afterScript, ResetByTheWindow(dir.filePath("window.sav"), seed, name.toLatin1()));
    // The copies lie in a folder of their own below `backups`, hence the search through
    // subfolders, and have a suffix after the save's name, hence the pattern.
    QDirIterator copies(dir.filePath("data/lanternmoss/backups"), {"Game00-*.sav"}, QDir::Files,
                        QDirIterator::Subdirectories);
    QVERIFY(copies.hasNext());
    QCOMPARE(ReadFile(copies.next()), MakeSave());
}

void TestCommandLine::outputThatCannotBeWritten_data()
{
    QTest::addColumn<QStringList>("arguments");  // SAVE stands for the save's path
    // How many of the save's first bytes are kept. The rows spell out qsizetype because Qt Test
    // compares the type of a value with that of its column, and a plain int does not match.
    QTest::addColumn<qsizetype>("saveLength");
    QTest::addColumn<QString>("stream");  // what standard output or error is
    QTest::addColumn<QString>("error");   // a part of standard error
    QTest::addColumn<bool>("reset");      // whether the save was reset all the same

    const QStringList show{"--show", "SAVE"};
    const QStringList reset{"--reset", "--random", "SAVE"};
    QTest::newRow("--show >/dev/full") << show << qsizetype(20000) << "full" << "write error: No space left on device"
                                       << false;
    QTest::newRow("--show >&-") << show << qsizetype(20000) << "closed" << "write error: Bad file descriptor" << false;
    // Writing to a pipe without a reader raises SIGPIPE, which ends a process by default. The test
    // asks for a normal exit and a message, so the program has to survive the signal.
    QTest::newRow("--show | reader gone") << show << qsizetype(20000) << "pipe" << "write error: Broken pipe" << false;
    // The Reset is done even though its values could not be printed. Status 1 here does not mean
    // that the save is unchanged, and the last column tells the two apart.
    QTest::newRow("--reset --random >/dev/full") << reset << qsizetype(20000) << "full"
                                                 << "write error: No space left on device" << true;
    QTest::newRow("--reset --random >&-") << reset << qsizetype(20000) << "closed"
                                          << "write error: Bad file descriptor" << true;
    // The save would take the free number 2, and the message said while it
    // is open would go into it.
    QTest::newRow("--show 2>&-, the name cut off") << show << qsizetype(3) << "closed errors" << "" << false;
}

void TestCommandLine::outputThatCannotBeWritten()
{
    QFETCH(QStringList, arguments);
    QFETCH(qsizetype, saveLength);
    QFETCH(QString, stream);
    QFETCH(QString, error);
    QFETCH(bool, reset);
    QTemporaryDir dir;
    const QString path = dir.filePath("Game00.sav");
    const QByteArray before = MakeSave().left(saveLength);
    WriteFile(path, before);
    arguments.replaceInStrings(QRegularExpression("^SAVE$"), path);

    QProcess program;
    std::function<void()> child;
    if (stream == "full") {
        program.setStandardOutputFile("/dev/full");
    } else if (stream == "closed") {
        child = [] { close(STDOUT_FILENO); };
    } else if (stream == "closed errors") {
        child = [] { close(STDERR_FILENO); };
    } else if (stream == "pipe") {
        // The write end becomes standard output and both original descriptors are closed. That
        // leaves a pipe with no read end open, so the program's first write to it fails, with no
        // race against a reader that quits.
        child = [] {
            int ends[2];
            if (pipe(ends) == 0) {
                dup2(ends[1], STDOUT_FILENO);
                close(ends[0]);
                close(ends[1]);
            }
        };
    }
    StartScript(program, dir, arguments, child);
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // The same for every row: output that was lost is a failure, whether or not the command did
    // its work.
    QCOMPARE(program.exitCode(), 1);
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(errors.contains(error), qPrintable(errors));
    QCOMPARE(ReadFile(path) != before, reset);
    if (!reset)
        QCOMPARE(ReadFile(path), before);
}

void TestCommandLine::randomDrawsApartWithinASecond()
{
    // Seeded from the clock's seconds, runs within one second would all draw
    // alike; four runs span at most two seconds.
    QTemporaryDir dir;
    QSet<QString> seeds;
    for (int run = 0; run < 4; ++run) {
        // A save for each run, so that every run starts from the same bytes and no backup or name
        // carries over from the run before.
        const QString path = dir.filePath(QString("Game%1.sav").arg(run));
        WriteFile(path, MakeSave());
        QProcess program;
        StartScript(program, dir, {"--reset", "--random", path});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 0);
        seeds << QString::fromLocal8Bit(program.readAllStandardOutput()).section('\n', 1, 1);
    }
    // Three, not four, leaves room for one chance repeat: four draws from 32768 values hold six
    // pairs, so about one run in 5,500 would have an equal pair. Seeding from the seconds would
    // give two different seeds at most, and still fail.
    QVERIFY2(seeds.size() >= 3, qPrintable(QStringList(seeds.values()).join(' ')));
}

void TestCommandLine::backupsListedAndRestored()
{
    // Two Resets leave two copies: the save as it came, then as the first
    // Reset left it. --backups lists them newest first; --restore puts one
    // back as the backups window's Restore does, with a copy of the save
    // made first.
    QTemporaryDir dir;
    const QString path = dir.filePath("Game00.sav");
    WriteFile(path, MakeSave());
    // Gives what the command printed if it ended with `status`, otherwise "failed", with the
    // program's own message in the log. The runs use the same `dir`, so the backups of one are
    // there for the next.
    const auto run = [&](const QStringList& arguments, int status, const std::function<void()>& child = {}) {
        QProcess program;
        StartScript(program, dir, arguments, child);
        program.waitForFinished(30000);
        if (program.exitCode() != status)
            qWarning() << arguments << program.readAllStandardError();
        return program.exitCode() == status ? QString::fromLocal8Bit(program.readAllStandardOutput()) : "failed";
    };
    QVERIFY(run({"--reset", "--seed", "7", "--name", "Al", path}, 0) != "failed");
    // Kept for the end of the test, where this state has to come back from a backup.
    const QByteArray afterFirst = ReadFile(path);
    QVERIFY(run({"--reset", "--seed", "8", "--name", "Cy", path}, 0) != "failed");

    const QString time = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}";
    // Number, time, name and seed, with tabs between them. Al is number 1 because the second Reset
    // copied the save as the first had left it. Cy is missing because that state is still the save
    // itself.
    const QRegularExpression listed("^1\t" + time + "\tAl\t7\n2\t" + time + "\tBob\t16909060\n$");
    const QString list = run({"--backups", path}, 0);
    QVERIFY2(listed.match(list).hasMatch(), qPrintable(list));

    // There are two copies, so 3 is one past the end: status 1, and nothing on standard output. A
    // null QString equals an empty one in the comparison.
    QCOMPARE(run({"--restore", "3", path}, 1), QString());
    QCOMPARE(run({"--restore", "2", path}, 0), QString());
    QCOMPARE(ReadFile(path), MakeSave());
    // The save as Cy's Reset left it was kept first, and is now the newest.
    QVERIFY(run({"--backups", path}, 0).startsWith("1\t"));
    QVERIFY2(run({"--backups", path}, 0).section('\n', 0, 0).endsWith("\tCy\t8"), qPrintable(run({"--backups", path}, 0)));

    // The game holds the save: nothing restored.
    {
        FileHolder holder(path, FileHolder::Mode::Open);
        QCOMPARE(run({"--restore", "1", path}, 1), QString());
    }
    QCOMPARE(ReadFile(path), MakeSave());
    // Cy's copy took number 1 and moved Al's from 1 to 2. That 2 still means Al also shows that
    // the refused restore did not shift the numbers.
    QCOMPARE(run({"--restore", "2", path}, 0), QString());
    QCOMPARE(ReadFile(path), afterFirst);
}

// The guiless main creates a QCoreApplication, so the tests themselves need no display either.
QTEST_GUILESS_MAIN(TestCommandLine)
void TestCommandLine::stoppedFoldersStopTheCommand_data()
{
    // Has to be `state` or `data`: the test mounts over the folder of that name in `dir`, the one
    // StartScript() gives the program.
    QTest::addColumn<QString>("folder");  // the one on a mount whose server is stopped
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("state folder, --show") << "state" << QStringList{"--show"};
    QTest::newRow("state folder, --reset") << "state" << QStringList{"--reset", "--seed", "7"};
    QTest::newRow("data folder, --reset") << "data" << QStringList{"--reset", "--seed", "7"};
    QTest::newRow("data folder, --backups") << "data" << QStringList{"--backups"};
}

void TestCommandLine::stoppedFoldersStopTheCommand()
{
    // Our state or data folder on a FUSE mount whose server is stopped, as
    // on a network that went away: the command stops with a report naming
    // the folder, and the program ends, its question to the folder left.
    QFETCH(QString, folder);
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    const QString source = dir.filePath("source");
    const QString mount = dir.filePath(folder);
    // The program's own folder is made in the source before the mount, so it is already there when
    // the program looks for it through the mount.
    QVERIFY(QDir().mkpath(source + "/lanternmoss") && QDir().mkdir(mount));
    QVERIFY(QFile::setPermissions(source + "/lanternmoss", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // With both timeouts at 0 the kernel keeps no attributes or names, so each look at the folder
    // has to ask the server and hangs once that is stopped. Declared after `dir`, it is destroyed
    // before the temporary tree is removed.
    StoppableMount stoppable(source, mount, {"attr_timeout=0", "entry_timeout=0"});
    if (!stoppable.skipReason().isEmpty())
        QSKIP(qPrintable(stoppable.skipReason()));
    // The save lies outside the mount, so only the program's own folder fails to answer, and the
    // test can still read the save at the end.
    const QString save = dir.filePath("Game00.sav");
    WriteFile(save, MakeSave());
    // Comes last in the setup: from here on, touching the mount would hang the test as well.
    QVERIFY(stoppable.Stop());

    QProcess program;
    StartScript(program, dir, arguments + QStringList{save});
    // The limit is part of the test. A program that waited for the folder would never end by
    // itself, so running out of time is the failure looked for.
    QVERIFY2(program.waitForFinished(20000), "the program waited for the stopped folder");
    QCOMPARE(program.exitCode(), 1);
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    // Opening asks the state folder; a Reset makes its backup first.
    const QString named = QRegularExpression::escape(mount) + "/lanternmoss(/backups)?";
    QVERIFY2(QRegularExpression("^lanternmoss: (.*: )?(" + named + " does not answer.|Couldn't make a backup of "
                                + QRegularExpression::escape(save) + " in " + named
                                + " \\(it does not answer\\). The save has not been changed.)\n$")
                 .match(errors)
                 .hasMatch(),
             qPrintable(errors));
    // Stopping early must also mean that nothing was written: without its backup or state folder,
    // the Reset leaves the save byte for byte as it was.
    QCOMPARE(ReadFile(save), MakeSave());
}

#include "tst_commandline.moc"

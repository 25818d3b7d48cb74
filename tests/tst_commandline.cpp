// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The command line, before and after the application object has taken Qt's
// own options out of it.

#include "app/command_line.h"

#include <QDir>
#include <QProcess>
#include <QTest>

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void realProgram_data();
    void realProgram();
};

void TestCommandLine::answers_data()
{
    QTest::addColumn<QStringList>("arguments");  // after the program's path
    QTest::addColumn<bool>("final");
    QTest::addColumn<bool>("exit");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");  // its first line
    QTest::addColumn<QString>("errors");  // its first line
    QTest::addColumn<QString>("savePath");

    const QString usage = "Usage: lanternmoss [options] [save]";
    QTest::newRow("nothing") << QStringList() << false << false << 0 << "" << "" << "";
    QTest::newRow("--help") << QStringList{"--help"} << false << true << 0 << usage << "" << "";
    QTest::newRow("-h, after Qt's options") << QStringList{"-h"} << true << true << 0 << usage << "" << "";
    QTest::newRow("--version") << QStringList{"--version"} << false << true << 0 << "lanternmoss 1.2.3" << "" << "";
    QTest::newRow("-v") << QStringList{"-v"} << false << true << 0 << "lanternmoss 1.2.3" << "" << "";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << false << true << 2 << ""
                                    << "lanternmoss: Unknown option 'bogus'." << "";
    QTest::newRow("unknown single-dash option") << QStringList{"-bogus"} << false << true << 2 << ""
                                                << "lanternmoss: Unknown option 'bogus'." << "";
    QTest::newRow("Qt's option, before Qt") << QStringList{"-platform", "offscreen"} << false << false << 0 << ""
                                            << "" << "";
    QTest::newRow("Qt's and an unknown one") << QStringList{"-style", "x", "--bogus"} << false << true << 2 << ""
                                             << "lanternmoss: Unknown options: style, bogus." << "";
    QTest::newRow("Qt's option left after Qt") << QStringList{"-platform"} << true << true << 2 << ""
                                               << "lanternmoss: Unknown option 'platform'." << "";
    QTest::newRow("absolute save") << QStringList{"/games/Save/Game00.sav"} << true << false << 0 << "" << ""
                                   << "/games/Save/Game00.sav";
    QTest::newRow("relative save") << QStringList{"Save/../Save/Game00.sav"} << true << false << 0 << "" << ""
                                   << QDir::currentPath() + "/Save/Game00.sav";
    QTest::newRow("two saves") << QStringList{"a.sav", "b.sav"} << true << true << 2 << ""
                               << "lanternmoss: Only one save can be opened." << "";
    QTest::newRow("Qt's options, then --help") << QStringList{"-style", "fusion", "--help"} << false << true << 0
                                               << usage << "" << "";
    QTest::newRow("-reverse -h") << QStringList{"-reverse", "-h"} << false << true << 0 << usage << "" << "";
    QTest::newRow("--platform=x --help") << QStringList{"--platform=offscreen", "--help"} << false << true << 0
                                         << usage << "" << "";
    QTest::newRow("-display :99 --version") << QStringList{"-display", ":99", "--version"} << false << true << 0
                                            << "lanternmoss 1.2.3" << "" << "";
    QTest::newRow("Qt's options, then a save") << QStringList{"-style", "fusion", "a.sav"} << false << false << 0
                                               << "" << "" << "";
    QTest::newRow("--help-all") << QStringList{"--help-all"} << false << true << 0 << usage << "" << "";
    QTest::newRow("--help=x") << QStringList{"--help=x"} << false << true << 2 << ""
                              << "lanternmoss: Unexpected value after '--help'." << "";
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
    const CommandLine line = ParseCommandLine(QStringList{"/usr/bin/lanternmoss"} + arguments, "1.2.3", final);
    QCOMPARE(line.exit, exit);
    QCOMPARE(line.exitStatus, status);
    QCOMPARE(line.output.section('\n', 0, 0), output);
    QCOMPARE(line.errors.section('\n', 0, 0), errors);
    if (!errors.isEmpty())  // the usage follows the error
        QVERIFY2(line.errors.contains("\nUsage: lanternmoss [options] [save]\n"), qPrintable(line.errors));
    QCOMPARE(line.savePath, savePath);
}

void TestCommandLine::realProgram_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("toFullDisk");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");  // its first line
    QTest::addColumn<QString>("errors");
    QTest::newRow("-style fusion --help") << QStringList{"-style", "fusion", "--help"} << false << 0
                                          << "Usage: lanternmoss [options] [save]" << "";
    QTest::newRow("-display :99 --version") << QStringList{"-display", ":99", "--version"} << false << 0
                                            << "lanternmoss " PROJECT_VERSION << "";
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
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    program.setProcessEnvironment(environment);
    if (toFullDisk)
        program.setStandardOutputFile("/dev/full");
    program.start(LANTERNMOSS_BINARY, arguments);
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardOutput()).section('\n', 0, 0), output);
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()), errors);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"

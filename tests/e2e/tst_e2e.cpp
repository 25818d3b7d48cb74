// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Drives the real lanternmoss in a real X server with real key presses and
// checks what the window shows, which boxes come up, and the save's bytes.

#include "x_session.h"

#include "../save_fixture.h"

#include <QFontMetrics>
#include <QProcess>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

#include <unistd.h>

namespace {

const QString kMainWindow = QStringLiteral("^Lanternmoss/Reseed Utility$");
const QString kTitled = QStringLiteral("^lanternmoss$");  // boxes captioned with the application title
const QString kChooser = QStringLiteral("^Open$");
const QString kSaveQuestion = QStringLiteral("^Exit$");

quint32 SeedIn(const QByteArray& save)
{
    return quint32(quint8(save[1600])) | quint32(quint8(save[1601])) << 8 | quint32(quint8(save[1602])) << 16
        | quint32(quint8(save[1603])) << 24;
}

}  // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void firstUseLoadRandomizeResetAndNextRun();
    void lockedSaveIsReportedBeforeTheWindow();
    void chooserOpensAtTheSaveFound();
    void chooserOpensOverAStoppedMount();
    void stoppedSaveFolderHoldsNothing();
    void commandLineAnswers_data();
    void commandLineAnswers();
    void saveOnTheCommandLine_data();
    void saveOnTheCommandLine();
    void screenReaderHearsTheHints();
    void windowMenuFromKeyboardAndMouse_data();
    void windowMenuFromKeyboardAndMouse();
    void restoreABackup();
    void placementUnderAWindowManager();
    void windowMovedByTheUserStays();
    void windowsStayInsideTheScreen_data();
    void windowsStayInsideTheScreen();
    void moveByKeyboard();
    void captionsWholeOrCutInTheMiddle_data();
    void captionsWholeOrCutInTheMiddle();

private:
    void Start(const QStringList& arguments = {});
    QList<int> FrameExtents(qulonglong window);
    // A save at `relative` in the test's home, remembered as a previous run would have.
    QString RememberSave(const QString& relative);
    bool WaitForExit();
    QString Field(int tabsFromPath);
    void Press(int tabsFromPath, const QString& key);
    // Presses the key in the window until the window is gone: on a loaded
    // machine, a key sent before the program has taken the focus is lost.
    bool PressUntilGone(qulonglong window, const QString& titlePattern, const QString& key);

    XSession m_x;
    QTemporaryDir m_home;
    QProcess m_program;
    qulonglong m_window = 0;
};

void TestEndToEnd::initTestCase()
{
    QVERIFY2(m_x.isRunning(), "Xvfb did not start");
    QVERIFY(m_home.isValid());
}

void TestEndToEnd::cleanup()
{
    if (m_program.state() != QProcess::NotRunning) {
        m_program.kill();
        m_program.waitForFinished();
    }
    m_x.StopWindowManager();  // for the tests that start one
}

void TestEndToEnd::Start(const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", m_x.display());
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("XDG_CONFIG_HOME", m_home.filePath("config"));
    environment.insert("XDG_DATA_HOME", m_home.filePath("data"));  // backups
    environment.insert("XDG_STATE_HOME", m_home.filePath("state"));  // journals
    environment.insert("HOME", m_home.path());  // the save finder looks here, not in the tester's home
    environment.remove("WINEPREFIX");
    m_program.setProcessEnvironment(environment);
    m_program.setWorkingDirectory(m_home.path());
    m_program.start(QStringLiteral(LANTERNMOSS_BINARY), arguments);
    QVERIFY(m_program.waitForStarted());
}

QString TestEndToEnd::RememberSave(const QString& relative)
{
    const QString save = m_home.filePath(relative);
    QDir().mkpath(QFileInfo(save).path());
    QDir().mkpath(m_home.filePath("config"));
    WriteFile(save, MakeSave());
    WriteFile(m_home.filePath("config/lanternmoss.INI"), "[Misc]\nDiabloSavedGamePath=" + save.toUtf8() + "\n");
    return save;
}

bool TestEndToEnd::WaitForExit()
{
    return m_program.waitForFinished(15000) && m_program.exitStatus() == QProcess::NormalExit;
}

// The text of the field that many Tab presses after the path field.
QString TestEndToEnd::Field(int tabsFromPath)
{
    m_x.Focus(m_window);
    QStringList keys(tabsFromPath, QStringLiteral("Tab"));
    if (!keys.isEmpty())
        m_x.Keys(keys);
    const QString text = m_x.CopyFocusedField();
    QStringList back(tabsFromPath, QStringLiteral("shift+Tab"));
    if (!back.isEmpty())
        m_x.Keys(back);
    return text;
}

// Presses a key on the control that many Tab presses after the path field,
// then goes back to the path field.
void TestEndToEnd::Press(int tabsFromPath, const QString& key)
{
    m_x.Focus(m_window);
    m_x.Keys(QStringList(tabsFromPath, QStringLiteral("Tab")) << key);
    m_x.Keys(QStringList(tabsFromPath, QStringLiteral("shift+Tab")));
}

bool TestEndToEnd::PressUntilGone(qulonglong window, const QString& titlePattern, const QString& key)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_x.Focus(window);
        m_x.Keys({key});
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 3000) {
            if (!m_x.IsWindowShown(titlePattern))
                return true;
            QTest::qWait(50);
        }
    }
    return false;
}

void TestEndToEnd::firstUseLoadRandomizeResetAndNextRun()
{
    const QString save = m_home.filePath("drive_c/Diablo/Save/Game00.sav");
    QVERIFY(QDir().mkpath(QFileInfo(save).path()));
    WriteFile(save, MakeSave());

    // First use: the prompt, then the chooser, before the window shows.
    Start();
    const qulonglong prompt = m_x.WaitForWindow(kTitled);
    QVERIFY(prompt);
    QVERIFY(!m_x.IsWindowShown(kMainWindow));
    m_x.Focus(prompt);
    m_x.Keys({"Return"});
    const qulonglong chooser = m_x.WaitForWindow(kChooser);
    QVERIFY(chooser);
    m_x.Focus(chooser);
    m_x.Keys({"ctrl+a"});
    m_x.Type(save);
    m_x.Keys({"Return"});

    m_window = m_x.WaitForWindow(kMainWindow);
    QVERIFY(m_window);
    // Tab order: path, Browse, Reset, seed, Randomize, name, status, Exit, Reload.
    QCOMPARE(Field(0), save);
    QCOMPARE(Field(3), QString::number(0x01020304));
    QCOMPARE(Field(5), QString("Bob"));
    QCOMPARE(Field(6), QString("Dungeon can be reset."));

    // Randomize, by Space on the focused button.
    Press(4, "space");
    const QString drawn = Field(3);
    QVERIFY2(drawn.toUInt() <= 32767 && drawn != QString::number(0x01020304), qPrintable(drawn));
    QCOMPARE(Field(6), QString("Current configuration has not been saved."));

    // A letter in the seed field is refused, and the field shows the seed again.
    m_x.Focus(m_window);
    m_x.Keys({"Tab", "Tab", "Tab", "ctrl+a"});
    m_x.Type("x");
    const qulonglong refusal = m_x.WaitForWindow(kTitled);
    QVERIFY(refusal);
    m_x.Focus(refusal);
    m_x.Keys({"Return"});
    QTRY_VERIFY(!m_x.IsWindowShown(kTitled));
    m_x.Focus(m_window);
    QCOMPARE(m_x.CopyFocusedField(), drawn);  // the focus went back to the seed field

    // Reset, from the seed field: Shift+Tab reaches it.
    m_x.Keys({"shift+Tab", "space"});
    QTRY_COMPARE(SeedIn(ReadFile(save)), drawn.toUInt());
    QCOMPARE(ReadFile(save).mid(17024, 4), QByteArray("\x01\0\0\0", 4));
    m_x.Keys({"shift+Tab", "shift+Tab"});  // back to the path field
    QCOMPARE(Field(6), QString("Dungeon has been reset."));

    // Randomize again, then Esc: the save question, answered Yes.
    Press(4, "space");
    const QString unsaved = Field(3);
    m_x.Keys({"Escape"});
    const qulonglong question = m_x.WaitForWindow(kSaveQuestion);
    QVERIFY(question);
    QVERIFY(!m_x.IsWindowShown(kMainWindow));
    m_x.Focus(question);
    m_x.Keys({"Return"});
    QVERIFY(WaitForExit());
    QCOMPARE(SeedIn(ReadFile(save)), unsaved.toUInt());
    QVERIFY(ReadFile(m_home.filePath("config/lanternmoss.INI")).contains("Game00.sav"));

    // The next run opens straight on the remembered save.
    Start();
    m_window = m_x.WaitForWindow(kMainWindow);
    QVERIFY(m_window);
    QVERIFY(!m_x.IsWindowShown(kTitled));
    QCOMPARE(Field(0), save);
    QCOMPARE(Field(3), unsaved);
    m_x.Keys({"Escape"});
    QVERIFY(WaitForExit());
    QVERIFY(!m_x.IsWindowShown(kSaveQuestion));
}

void TestEndToEnd::lockedSaveIsReportedBeforeTheWindow()
{
    const QString save = RememberSave("drive_c/Diablo/Save/Game00.sav");
    FileHolder game(save, FileHolder::Mode::Open);  // as the game would hold it
    Start();
    // "Couldn't open file!", captioned with the path.
    const qulonglong message = m_x.WaitForWindow("^" + QString(save).replace(".", "\\.") + "$");
    QVERIFY(message);
    QVERIFY(!m_x.IsWindowShown(kMainWindow));
    m_x.Focus(message);
    m_x.Keys({"Return"});
    m_window = m_x.WaitForWindow(kMainWindow);
    QVERIFY(m_window);
    QCOMPARE(Field(6), QString("Current file is invalid."));
    m_x.Keys({"Escape"});
    QVERIFY(WaitForExit());
}

void TestEndToEnd::chooserOpensAtTheSaveFound()
{
    // A first use with the save in a Proton prefix: the chooser opens in its
    // Save folder, so Enter takes it.
    const QString save =
        m_home.filePath(".local/share/Steam/steamapps/compatdata/2000/pfx/drive_c/Diablo/Save/Game00.sav");
    QVERIFY(QDir().mkpath(QFileInfo(save).path()));
    WriteFile(save, MakeSave());
    QFile::remove(m_home.filePath("config/lanternmoss.INI"));

    Start();
    const qulonglong prompt = m_x.WaitForWindow(kTitled);
    QVERIFY(prompt);
    m_x.Focus(prompt);
    m_x.Keys({"Return"});
    const qulonglong chooser = m_x.WaitForWindow(kChooser);
    QVERIFY(chooser);
    m_x.Focus(chooser);
    m_x.Keys({"Return"});

    m_window = m_x.WaitForWindow(kMainWindow);
    QVERIFY(m_window);
    QCOMPARE(Field(0), save);
    QCOMPARE(Field(6), QString("Dungeon can be reset."));
    m_x.Keys({"Escape"});
    QVERIFY(WaitForExit());
}

void TestEndToEnd::chooserOpensOverAStoppedMount()
{
    // A Steam library on a FUSE mount whose server is stopped, as a network
    // file system that hangs: the chooser opens all the same, in the Save
    // folder of the save found in ~/.wine meanwhile, and the program ends
    // normally after it, with its look for saves still stuck.
    QTemporaryDir outside;
    const QString source = outside.filePath("source");
    const QString library = outside.filePath("library");
    QVERIFY(QDir().mkpath(source + "/steamapps/compatdata/2000/pfx/drive_c/Diablo/Save") && QDir().mkpath(library));
    WriteFile(source + "/steamapps/compatdata/2000/pfx/drive_c/Diablo/Save/Game00.sav", MakeSave());
    const QString save = m_home.filePath(".wine/drive_c/Diablo/Save/Game00.sav");
    QVERIFY(QDir().mkpath(QFileInfo(save).path()) && QDir().mkpath(m_home.filePath(".local/share/Steam/steamapps")));
    WriteFile(save, MakeSave());
    WriteFile(m_home.filePath(".local/share/Steam/steamapps/libraryfolders.vdf"),
              "\"libraryfolders\" { \"1\" { \"path\" \"" + QFile::encodeName(library) + "\" } }");
    QFile::remove(m_home.filePath("config/lanternmoss.INI"));
    const auto removeHomes = qScopeGuard([&] {  // once unmounted
        QDir(m_home.filePath(".local/share/Steam")).removeRecursively();
        QDir(m_home.filePath(".wine")).removeRecursively();
    });
    StoppableMount stoppable(source, library);
    if (!stoppable.skipReason().isEmpty())
        QSKIP(qPrintable(stoppable.skipReason()));
    QVERIFY(stoppable.Stop());

    Start();
    const qulonglong prompt = m_x.WaitForWindow(kTitled);
    QVERIFY(prompt);
    m_x.Focus(prompt);
    m_x.Keys({"Return"});
    QElapsedTimer sinceOk;
    sinceOk.start();
    // Half a second, and a margin for a loaded machine and for xdotool,
    // which looks for windows twice a second; a chooser that waited for
    // the look would never come.
    const qulonglong chooser = m_x.WaitForWindow(kChooser, 3000);
    QVERIFY2(chooser, qPrintable(QString("no chooser after %1 ms").arg(sinceOk.elapsed())));
    m_x.Focus(chooser);
    m_x.Keys({"Return"});  // the save found in ~/.wine

    m_window = m_x.WaitForWindow(kMainWindow);
    QVERIFY(m_window);
    QCOMPARE(Field(0), save);
    m_x.Focus(m_window);
    m_x.Keys({"Escape"});
    QElapsedTimer sinceClose;
    sinceClose.start();
    QVERIFY2(m_program.waitForFinished(3000), "the program did not end");
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.exitCode(), 0);
}

void TestEndToEnd::stoppedSaveFolderHoldsNothing()
{
    // The remembered save's prefix on a FUSE mount whose server stops after
    // the save was opened. Browse opens the chooser all the same (in the
    // home folder: the save's own would hold it), and the program ends
    // once its window is closed, whatever still waits for the mount.
    QTemporaryDir outside;
    const QString source = outside.filePath("source");
    const QString prefix = m_home.filePath(".wine");
    QVERIFY(QDir().mkpath(source + "/drive_c/Diablo/Save") && QDir().mkpath(prefix));
    WriteFile(source + "/drive_c/Diablo/Save/Game00.sav", MakeSave());
    const auto removePrefix = qScopeGuard([&] { QDir(prefix).removeRecursively(); });  // once unmounted
    StoppableMount stoppable(source, prefix);
    if (!stoppable.skipReason().isEmpty())
        QSKIP(qPrintable(stoppable.skipReason()));
    const auto endProgram = qScopeGuard([&] {
        stoppable.Resume();
        m_program.waitForFinished(5000);
    });
    const QString save = prefix + "/drive_c/Diablo/Save/Game00.sav";
    Start({save});
    m_window = m_x.WaitForWindow(kMainWindow);
    QVERIFY(m_window);
    QCOMPARE(Field(0), save);
    QVERIFY(stoppable.Stop());

    m_x.Focus(m_window);
    m_x.Keys({"Tab", "Return"});  // Browse
    // Half a second, and a margin for a loaded machine and for xdotool.
    const qulonglong chooser = m_x.WaitForWindow(kChooser, 3000);
    QVERIFY2(chooser, "no chooser: it waited for the stopped mount");
    m_x.Focus(chooser);
    m_x.Keys({"Escape"});
    QTRY_VERIFY(!m_x.IsWindowShown(kChooser));
    m_x.Focus(m_window);
    m_x.Keys({"Escape"});
    QVERIFY2(m_program.waitForFinished(3000), "the program did not end");
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.exitCode(), 0);
}

void TestEndToEnd::commandLineAnswers_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");  // how standard output starts
    QTest::addColumn<QString>("errors");  // how standard error starts
    const QString usage = "Usage: lanternmoss [options] [save]\n";
    QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << "";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "lanternmoss 1.0.0.1\n" << "";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << ""
                                    << "lanternmoss: Unknown option 'bogus'.\n\n" + usage;
}

void TestEndToEnd::commandLineAnswers()
{
    // Answered and done: no window, nothing else on the other stream.
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, output);
    QFETCH(QString, errors);
    Start(arguments);
    QVERIFY(WaitForExit());
    QCOMPARE(m_program.exitCode(), status);
    const QString out = QString::fromLocal8Bit(m_program.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(m_program.readAllStandardError());
    QVERIFY2(output.isEmpty() ? out.isEmpty() : out.startsWith(output), qPrintable(out));
    QVERIFY2(errors.isEmpty() ? err.isEmpty() : err.startsWith(errors), qPrintable(err));
    QVERIFY(!m_x.IsWindowShown(kMainWindow));
}

void TestEndToEnd::saveOnTheCommandLine_data()
{
    QTest::addColumn<bool>("remembered");
    QTest::addColumn<bool>("exists");
    QTest::newRow("over a remembered path") << true << true;
    QTest::newRow("none remembered") << false << true;
    QTest::newRow("naming nothing") << true << false;
}

void TestEndToEnd::saveOnTheCommandLine()
{
    // The window opens on the save given, without asking, and that is the
    // path remembered afterwards.
    QFETCH(bool, remembered);
    QFETCH(bool, exists);
    const QString other = m_home.filePath("other/Save/Game00.sav");
    const QString given = m_home.filePath(exists ? "given/Save/Game00.sav" : "nowhere/Game00.sav");
    QFile::remove(m_home.filePath("config/lanternmoss.INI"));
    if (remembered) {
        QVERIFY(QDir().mkpath(QFileInfo(other).path()) && QDir().mkpath(m_home.filePath("config")));
        WriteFile(other, MakeSave());
        WriteFile(m_home.filePath("config/lanternmoss.INI"), "[Misc]\nDiabloSavedGamePath=" + other.toUtf8() + "\n");
    }
    if (exists) {
        QVERIFY(QDir().mkpath(QFileInfo(given).path()));
        WriteFile(given, MakeSave());
    }

    Start({given});
    m_window = m_x.WaitForWindow(kMainWindow);
    QVERIFY(m_window);
    QVERIFY(!m_x.IsWindowShown(kTitled));
    QVERIFY(!m_x.IsWindowShown(kChooser));
    QCOMPARE(Field(0), given);
    QCOMPARE(Field(6), exists ? QString("Dungeon can be reset.") : QString("Current file is invalid."));
    m_x.Keys({"Escape"});
    QVERIFY(WaitForExit());
    QVERIFY(ReadFile(m_home.filePath("config/lanternmoss.INI")).contains("DiabloSavedGamePath=" + given.toUtf8()));
}

void TestEndToEnd::screenReaderHearsTheHints()
{
    // Over AT-SPI, on a session bus of the test's own: the seed field is
    // described by its two hint lines, Reset by the warning line.
    const QString save = m_home.filePath("drive_c/Diablo/Save/Game00.sav");
    QVERIFY(QDir().mkpath(QFileInfo(save).path()));
    WriteFile(save, MakeSave());
    QProcess reader;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", m_x.display());
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    environment.insert("XDG_CONFIG_HOME", m_home.filePath("config"));
    environment.insert("HOME", m_home.path());
    reader.setProcessEnvironment(environment);
    reader.start("dbus-run-session", {"--", "sh", "-c",
                                      "\"$1\" \"$2\" & program=$!; \"$3\" lanternmoss 20; status=$?; kill $program; "
                                      "exit $status",
                                      "sh", LANTERNMOSS_BINARY, save, READ_ACCESSIBLE});
    QVERIFY(reader.waitForFinished(60000));
    const QString heard = QString::fromUtf8(reader.readAllStandardOutput());
    QVERIFY2(reader.exitCode() == 0, qPrintable(heard + reader.readAllStandardError()));
    const QStringList lines = heard.split('\n');
    QVERIFY2(lines.contains("text\tRandom Number Seed for Dungeon Layout\t(Acceptable values are 0 through "
                            "4,294,967,295)\\nPress 'R' in Diablo to display the current seed."),
             qPrintable(heard));
    QVERIFY2(lines.contains("push button\tReset\tDo not reset your character if he is in the dungeon!"),
             qPrintable(heard));
}

namespace {

// How far the centres of two rectangles are apart, on the farther axis.
int OffCentre(const QRect& inner, const QRect& outer)
{
    const QPointF off = QRectF(inner).center() - QRectF(outer).center();
    return qRound(qMax(qAbs(off.x()), qAbs(off.y())));
}

QString Describe(const QRect& r)
{
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

// The frame the window manager reports around the window: left, right,
// top, bottom; empty before it does.
QList<int> TestEndToEnd::FrameExtents(qulonglong window)
{
    const QString reply = m_x.Run("xprop", {"-id", QString::number(window), "_NET_FRAME_EXTENTS"});
    QList<int> extents;
    for (const auto& match : QRegularExpression("(\\d+)").globalMatch(reply.section('=', 1)))
        extents << match.captured(1).toInt();
    return extents;
}

void TestEndToEnd::windowMenuFromKeyboardAndMouse_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Menu key") << "Menu";
    QTest::newRow("Shift+F10") << "shift+F10";
    QTest::newRow("right-click") << "click";
}

void TestEndToEnd::windowMenuFromKeyboardAndMouse()
{
    // The window menu's last item is About, however the menu is opened
    // (the keys on a button: in a field they open the field's own menu).
    QFETCH(QString, how);
    RememberSave("menu/Game00.sav");
    Start();
    m_window = m_x.WaitForWindow(kMainWindow);
    QVERIFY(m_window);
    m_x.Focus(m_window);
    m_x.Keys({"Tab"});  // from the path field to Browse
    if (how == "click")
        m_x.Run("xdotool", {"mousemove", "--window", QString::number(m_window), "20", "20", "click", "3"});
    else
        m_x.Keys({how});
    QVERIFY2(m_x.WaitForWindowCount(m_program.processId(), 2), "no menu came up");
    m_x.Keys({"Up", "Return"});
    const qulonglong about = m_x.WaitForWindow("^About Lanternmoss$", 5000);
    QVERIFY(about);
    m_x.Focus(about);
    m_x.Keys({"Escape"});
    QTRY_VERIFY(!m_x.IsWindowShown("^About Lanternmoss$"));
    m_x.Focus(m_window);
    m_x.Keys({"Escape"});
    QVERIFY(WaitForExit());
}

void TestEndToEnd::restoreABackup()
{
    // A Reset keeps a copy of the save; Show Backups lists it, and Restore,
    // once answered Yes (No is the default), puts it back and reloads.
    const QString save = RememberSave("restore/Game00.sav");
    Start();
    m_window = m_x.WaitForWindow(kMainWindow);
    QVERIFY(m_window);
    m_x.Focus(m_window);
    m_x.Keys({"Tab", "Tab", "Tab", "Tab", "Tab", "ctrl+a"});  // the name field
    m_x.Type("Rogue");
    m_x.Keys({"shift+Tab", "shift+Tab", "shift+Tab", "space"});  // Reset
    m_x.Keys({"shift+Tab", "shift+Tab"});  // back to the path field
    QTRY_COMPARE(ReadFile(save).mid(1383, 6), QByteArray("Rogue\0", 6));
    const QByteArray reset = ReadFile(save);

    const QString backupsTitle = QStringLiteral("^Backups of Game00\\.sav$");
    const auto showBackups = [&] {
        m_x.Focus(m_window);
        m_x.Keys({"ctrl+b"});
        return m_x.WaitForWindow(backupsTitle, 5000);
    };
    qulonglong backups = showBackups();
    QVERIFY(backups);
    m_x.Focus(backups);
    m_x.Keys({"alt+r"});  // Restore the newest copy, selected at first
    qulonglong question = m_x.WaitForWindow(kTitled);
    QVERIFY(question);
    m_x.Focus(question);
    m_x.Keys({"Return"});  // No
    QTRY_VERIFY(!m_x.IsWindowShown(kTitled));
    QCOMPARE(ReadFile(save), reset);
    QVERIFY(m_x.IsWindowShown(backupsTitle));

    m_x.Focus(backups);
    m_x.Keys({"alt+r"});
    question = m_x.WaitForWindow(kTitled);
    QVERIFY(question);
    m_x.Focus(question);
    m_x.Keys({"alt+y"});
    QTRY_COMPARE(ReadFile(save), MakeSave());
    QTRY_VERIFY(!m_x.IsWindowShown(backupsTitle));
    QCOMPARE(Field(5), QString("Bob"));
    QVERIFY2(Field(6).startsWith("Restored the copy made "), qPrintable(Field(6)));

    // The save it replaced is the newest copy now.
    QDir folder(m_home.filePath("data/lanternmoss/backups"));
    const QStringList folders = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    const auto ours = std::find_if(folders.begin(), folders.end(), [&](const QString& name) {
        return ReadFile(folder.filePath(name + "/save-path.txt")) == QFile::encodeName(save) + "\n";
    });
    QVERIFY(ours != folders.end());
    folder.cd(*ours);
    const QStringList copies = folder.entryList({"Game00-*.sav"}, QDir::Files, QDir::Name | QDir::Reversed);
    QCOMPARE(copies.size(), 2);
    QCOMPARE(ReadFile(folder.filePath(copies[0])), reset);
    QCOMPARE(ReadFile(folder.filePath(copies[1])), MakeSave());
    backups = showBackups();
    QVERIFY(backups);
    m_x.Focus(backups);
    m_x.Keys({"Escape"});
    QTRY_VERIFY(!m_x.IsWindowShown(backupsTitle));
    m_x.Focus(m_window);
    m_x.Keys({"Escape"});
    QVERIFY(WaitForExit());
}

void TestEndToEnd::windowMovedByTheUserStays()
{
    // Moved half a second after it appears, the window stays where it was
    // put: it is placed once, never pulled back.
    QVERIFY2(m_x.StartWindowManager(), "openbox did not start");
    RememberSave("moved/Game00.sav");
    Start();
    m_window = m_x.WaitForWindow(kMainWindow);
    QVERIFY(m_window);
    QTest::qWait(500);
    m_x.Run("xdotool", {"windowmove", "--sync", QString::number(m_window), "100", "120"});
    const QRect moved = m_x.FrameGeometry(m_window);
    QTest::qWait(2000);
    QCOMPARE(m_x.FrameGeometry(m_window), moved);
    QVERIFY2(OffCentre(moved, QRect(QPoint(0, 0), m_x.ScreenSize())) > 100, qPrintable(Describe(moved)));
    m_x.Focus(m_window);
    m_x.Keys({"Escape"});
    QVERIFY(WaitForExit());
}

void TestEndToEnd::windowsStayInsideTheScreen_data()
{
    QTest::addColumn<QPoint>("corner");  // where the main window is moved, as a fraction of the screen
    QTest::newRow("top left") << QPoint(0, 0);
    QTest::newRow("top right") << QPoint(1, 0);
    QTest::newRow("bottom left") << QPoint(0, 1);
    QTest::newRow("bottom right") << QPoint(1, 1);
}

void TestEndToEnd::windowsStayInsideTheScreen()
{
    // With the main window moved into a corner, the About box, a message
    // box, the backups window and the chooser, centred over it, are moved
    // inside the screen, frames and all.
    QFETCH(QPoint, corner);
    QVERIFY2(m_x.StartWindowManager(), "openbox did not start");
    const QRect screen(QPoint(0, 0), m_x.ScreenSize());
    const QString save = RememberSave("corner/Game00.sav");
    Start({"--reset", save});  // a copy for the backups window
    QVERIFY(WaitForExit());
    Start();
    m_window = m_x.WaitForWindow(kMainWindow);
    QVERIFY(m_window);
    QTest::qWait(500);
    const QRect before = m_x.FrameGeometry(m_window);
    const QPoint to(corner.x() * (screen.width() - before.width() + 40) - 20,
                    corner.y() * (screen.height() - before.height() + 40) - 20);
    m_x.Run("xdotool", {"windowmove", "--sync", QString::number(m_window), QString::number(to.x()),
                        QString::number(to.y())});
    const auto inside = [&](qulonglong box) {
        const QRect frame = m_x.FrameGeometry(box);
        return screen.contains(frame) ? QString() : Describe(frame);
    };

    m_x.Focus(m_window);
    m_x.Keys({"Tab", "Return"});  // Browse, from the path field
    const qulonglong chooser = m_x.WaitForWindow(kChooser);
    QVERIFY(chooser);
    QTRY_VERIFY2_WITH_TIMEOUT(inside(chooser).isEmpty(), qPrintable(inside(chooser)), 6000);
    QVERIFY(PressUntilGone(chooser, kChooser, "Escape"));

    m_x.Focus(m_window);
    m_x.Keys({"shift+F10"});  // on Browse still
    QVERIFY2(m_x.WaitForWindowCount(m_program.processId(), 2), "no menu came up");
    m_x.Keys({"Up", "Return"});  // About, the menu's last item
    const qulonglong about = m_x.WaitForWindow("^About Lanternmoss$");
    QVERIFY(about);
    QTRY_VERIFY2_WITH_TIMEOUT(inside(about).isEmpty(), qPrintable(inside(about)), 6000);
    QVERIFY(PressUntilGone(about, "^About Lanternmoss$", "Escape"));

    m_x.Focus(m_window);
    m_x.Keys({"ctrl+b"});
    const QString backupsTitle = QStringLiteral("^Backups of Game00\\.sav$");
    const qulonglong backups = m_x.WaitForWindow(backupsTitle);
    QVERIFY(backups);
    QTRY_VERIFY2_WITH_TIMEOUT(inside(backups).isEmpty(), qPrintable(inside(backups)), 6000);
    m_x.Focus(backups);
    m_x.Keys({"alt+r"});  // Restore asks first: a question box
    const qulonglong question = m_x.WaitForWindow(kTitled);
    QVERIFY(question);
    QTRY_VERIFY2_WITH_TIMEOUT(inside(question).isEmpty(), qPrintable(inside(question)), 6000);
    QVERIFY(PressUntilGone(question, kTitled, "Return"));  // No
    QVERIFY(PressUntilGone(backups, backupsTitle, "Escape"));

    m_x.Focus(m_window);
    m_x.Keys({"Escape"});
    QVERIFY(WaitForExit());
}

void TestEndToEnd::moveByKeyboard()
{
    // The window menu's Move, chosen by the keyboard, lets the arrow keys
    // move the window, as the window manager's own Move does.
    QVERIFY2(m_x.StartWindowManager(), "openbox did not start");
    RememberSave("moving/Game00.sav");
    Start();
    m_window = m_x.WaitForWindow(kMainWindow);
    QVERIFY(m_window);
    QTest::qWait(500);
    const QRect before = m_x.FrameGeometry(m_window);
    m_x.Focus(m_window);
    m_x.Keys({"Tab", "shift+F10"});  // on Browse
    QVERIFY2(m_x.WaitForWindowCount(m_program.processId(), 2), "no menu came up");
    m_x.Keys({"Down", "Return"});  // Move, the first item
    QTest::qWait(300);
    m_x.Keys({"Right", "Right", "Right", "Down", "Down", "Return"});
    QTRY_VERIFY2_WITH_TIMEOUT(m_x.FrameGeometry(m_window).x() > before.x() && m_x.FrameGeometry(m_window).y() > before.y(),
                              qPrintable(Describe(before) + " to " + Describe(m_x.FrameGeometry(m_window))), 5000);
    m_x.Focus(m_window);
    m_x.Keys({"Escape"});
    QVERIFY(WaitForExit());
}

void TestEndToEnd::captionsWholeOrCutInTheMiddle_data()
{
    QTest::addColumn<QString>("kind");  // of box
    QTest::addColumn<int>("folders");   // how many 20-letter folders the save's path has
    QTest::newRow("application title") << "title" << 1;
    QTest::newRow("short path") << "path" << 1;
    QTest::newRow("long path") << "path" << 4;
    QTest::newRow("very long path") << "path" << 40;
}

void TestEndToEnd::captionsWholeOrCutInTheMiddle()
{
    // Under openbox, whose title bar holds an icon and three buttons beside
    // the caption: a box is wide enough for its caption, or as wide as the
    // screen with the caption cut in the middle, the file name kept.
    QFETCH(QString, kind);
    QFETCH(int, folders);
    QVERIFY2(m_x.StartWindowManager(), "openbox did not start");
    QString relative;
    for (int i = 0; i < folders; ++i)
        relative += QString(20, QChar('a' + i % 26)) + "/";
    const QString save = RememberSave(relative + "Game00.sav");
    std::optional<FileHolder> game;
    if (kind == "path")
        game.emplace(save, FileHolder::Mode::Open);  // "Couldn't open file!", captioned with the path
    Start();
    qulonglong box = 0;
    if (kind == "title") {
        m_window = m_x.WaitForWindow(kMainWindow);
        QVERIFY(m_window);
        m_x.Focus(m_window);
        m_x.Keys({"ctrl+b"});  // no copies yet: a box captioned "lanternmoss"
        box = m_x.WaitForWindow(kTitled);
    } else {
        box = m_x.WaitForWindow("^/.*/Game00\\.sav$");
    }
    QVERIFY(box);
    const QString whole = kind == "title" ? QString("lanternmoss") : save;
    const QRect screen(QPoint(0, 0), m_x.ScreenSize());
    // The caption, and the icon and three buttons as wide as the title bar
    // is high, with the frame's sides.
    QFont titleFont;
    titleFont.setBold(true);
    QList<int> frame;  // left, right, top, bottom
    QTRY_VERIFY((frame = FrameExtents(box)).size() == 4);
    // The caption is measured in the program's pixels; the frame and the
    // screen come in the X server's.
    const qreal scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1;
    const int needed = qRound(QFontMetrics(titleFont).horizontalAdvance(whole) * scale) + 4 * frame[2] + frame[0] + frame[1];
    QString shown;
    QTRY_VERIFY2_WITH_TIMEOUT(
        (shown = m_x.Run("xdotool", {"getwindowname", QString::number(box)}).trimmed(),
         shown == whole ? m_x.FrameGeometry(box).width() >= needed
                        : m_x.FrameGeometry(box).width() >= screen.width() - 2 && needed > screen.width()),
        qPrintable(shown + " in " + Describe(m_x.FrameGeometry(box))), 6000);
    if (shown != whole) {
        const QStringList halves = shown.split(QChar(0x2026));
        QCOMPARE(halves.size(), 2);
        QVERIFY(whole.startsWith(halves[0]) && whole.endsWith(halves[1]));
        QVERIFY2(halves[1].endsWith("/Game00.sav"), qPrintable(shown));
    }
    QVERIFY(screen.contains(m_x.FrameGeometry(box)));
    QVERIFY(PressUntilGone(box, "^" + QRegularExpression::escape(shown) + "$", "Return"));
    game.reset();
    if (!m_window)
        m_window = m_x.WaitForWindow(kMainWindow);
    QVERIFY(m_window);
    m_x.Focus(m_window);
    m_x.Keys({"Escape"});
    QVERIFY(WaitForExit());
}

void TestEndToEnd::placementUnderAWindowManager()
{
    // Under openbox, which reports its frames: boxes before the window are
    // centred on the screen, the window too, and the About box over the
    // window, each with its frame, to within 2 px. A box captioned with a
    // long path is wide enough to show it.
    QVERIFY2(m_x.StartWindowManager(), "openbox did not start");
    const QRect screen(QPoint(0, 0), m_x.ScreenSize());

    // A caption wider than Qt's own boxes grow for (the screen's width less 480 px).
    const QString save = m_home.filePath("a/rather/long/path/to/where/the/game/keeps/its/saves/inside/a/wine/prefix/"
                                         "of/a/launcher/drive_c/Program Files/Diablo/Save/Game00.sav");
    QFont titleFont;
    titleFont.setBold(true);
    const int captionWidth = QFontMetrics(titleFont).horizontalAdvance(save);
    QVERIFY2(captionWidth > m_x.ScreenSize().width() - 480, qPrintable(QString::number(captionWidth)));
    QCOMPARE(RememberSave(QDir(m_home.path()).relativeFilePath(save)), save);
    {
        FileHolder game(save, FileHolder::Mode::Open);
        Start();
        const QString captioned = "^/.*/Game00\\.sav$";  // whole, or cut in the middle
        const qulonglong message = m_x.WaitForWindow(captioned);
        QVERIFY(message);
        // Given a moment to learn its frame and settle.
        QTRY_VERIFY2_WITH_TIMEOUT(OffCentre(m_x.FrameGeometry(message), screen) <= 2,
                                  qPrintable(Describe(m_x.FrameGeometry(message))), 6000);
        const QRect box = m_x.FrameGeometry(message);
        QVERIFY2(box.width() >= captionWidth, qPrintable(Describe(box)));  // not cut to "/t…av"
        QVERIFY(PressUntilGone(message, captioned, "Return"));
    }
    m_window = m_x.WaitForWindow(kMainWindow);
    QVERIFY(m_window);
    QTRY_VERIFY2_WITH_TIMEOUT(OffCentre(m_x.FrameGeometry(m_window), screen) <= 2,
                              qPrintable(Describe(m_x.FrameGeometry(m_window))), 6000);
    const QRect window = m_x.FrameGeometry(m_window);
    QVERIFY2(window.height() > 300, qPrintable(Describe(window)));  // with its frame

    // The About box, from the window menu.
    m_x.Focus(m_window);
    m_x.Run("xdotool", {"mousemove", "--window", QString::number(m_window), "20", "20", "click", "3"});
    QVERIFY2(m_x.WaitForWindowCount(m_program.processId(), 2), "no menu came up");
    m_x.Keys({"Up", "Return"});  // the menu's last item
    const qulonglong about = m_x.WaitForWindow("^About Lanternmoss$");
    QVERIFY(about);
    QTRY_VERIFY2_WITH_TIMEOUT(OffCentre(m_x.FrameGeometry(about), window) <= 2,
                              qPrintable(Describe(m_x.FrameGeometry(about)) + " over " + Describe(window)), 6000);
    m_x.Focus(about);
    m_x.Keys({"Escape"});
    QTRY_VERIFY(!m_x.IsWindowShown("^About Lanternmoss$"));

    // The first-use prompt, before the window.
    m_x.Focus(m_window);
    m_x.Keys({"Escape"});
    QVERIFY(WaitForExit());
    QFile::remove(m_home.filePath("config/lanternmoss.INI"));
    Start();
    const qulonglong prompt = m_x.WaitForWindow(kTitled);
    QVERIFY(prompt);
    QTRY_VERIFY2_WITH_TIMEOUT(OffCentre(m_x.FrameGeometry(prompt), screen) <= 2,
                              qPrintable(Describe(m_x.FrameGeometry(prompt))), 6000);
    QVERIFY(PressUntilGone(prompt, kTitled, "Return"));
    const qulonglong chooser = m_x.WaitForWindow(kChooser);
    QVERIFY(chooser);
    QTRY_VERIFY2_WITH_TIMEOUT(OffCentre(m_x.FrameGeometry(chooser), screen) <= 2,
                              qPrintable(Describe(m_x.FrameGeometry(chooser))), 6000);
    QVERIFY(PressUntilGone(chooser, kChooser, "Escape"));
    m_window = m_x.WaitForWindow(kMainWindow);
    QVERIFY(m_window);
    m_x.Focus(m_window);
    m_x.Keys({"Escape"});
    QVERIFY(WaitForExit());
}

QTEST_MAIN(TestEndToEnd)  // offscreen here: fonts measure captions
#include "tst_e2e.moc"

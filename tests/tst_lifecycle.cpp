// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "dialog_fixture.h"

#include "ui/about_dlg.h"
#include "ui/stuck_threads.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


// Drives the reseed dialog as a user would, from opening to closing, and then checks the save's
// bytes, the remembered path and the prompts that came up. Most tests go through DialogFixture,
// whose prompts take queued choices and answers and record what was asked. Others open real
// message boxes, choosers and menus, which hold up the caller until they close; for these WhenUp
// has to be set up beforehand with the code that acts on the popup. A fixture keeps its settings
// from one opening to the next, which is how a later run is played.
Q_DECLARE_METATYPE(PromptDefault)

namespace {

const QString kFirstUse = "You need to find me the Game00.sav file in your \\Diablo\\Save\\ directory";
const QString kSaveQuestion = "Would you like to save your changes before exiting?";

enum class CloseBy { Escape, CloseButton, Exit, MenuClose };

// Leaves the dialog in one of the four ways open to a user, so that saveQuestion can expect the
// same outcome from each of them.
void Close(DialogFixture& f, CloseBy way)
{
    switch (way) {
    // The key goes to the path field, not to the dialog, so this also shows that the field lets
    // Esc through.
    case CloseBy::Escape: QTest::keyClick(f.edit("IDC_PATH"), Qt::Key_Escape); break;
    case CloseBy::CloseButton: f.dialog->close(); break;
    case CloseBy::Exit: QTest::mouseClick(f.button("Exit"), Qt::LeftButton); break;
    case CloseBy::MenuClose:
        // Set up before the event is sent, because the menu comes up and is answered while
        // sendEvent is still running.
        WhenUp([](QWidget* popup) {
            auto* menu = static_cast<QMenu*>(popup);
            // Return triggers the active item, so this relies on Close being the menu's default;
            // windowMenu checks that it is.
            menu->setActiveAction(menu->defaultAction());  // Close
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), f.dialog->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(f.dialog.get(), &event);
        break;
    }
}

}  // namespace

// Has to stand at global scope, outside the unnamed namespace, and before the first test that uses
// CloseBy as a data column.
Q_DECLARE_METATYPE(CloseBy)

class TestLifecycle : public QObject {
    Q_OBJECT

private slots:
    void firstUse_data();
    void firstUse();
    void rememberedPathThatCannotBeLoaded_data();
    void rememberedPathThatCannotBeLoaded();
    void pathComesBackInTheNextRun();
    void pathFromCommandLine_data();
    void pathFromCommandLine();
    void undecodablePathNamesNoFile();
    void chooserLeavesWorkingFolderAlone();
    void saveQuestion_data();
    void saveQuestion();
    void noQuestionWithoutChanges();
    void failedResetAtClosingForgetsNothing();
    void modalRunEndsAfterTheQuestion();
    void sameSecondSameSeeds();
    void windowMenu_data();
    void windowMenu();
    void saveQuestionHasNoOtherWayOut_data();
    void saveQuestionHasNoOtherWayOut();
    void messagesArePlainText();
    void aboutBoxChangesNothing_data();
    void aboutBoxChangesNothing();
    void aboutBoxHelp();
    void promptHelpTopic();
    void threadWaitingOnAFileSystemIsSeen();
};

void TestLifecycle::firstUse_data()
{
    QTest::addColumn<bool>("choose");
    QTest::newRow("chooser cancelled") << false;
    QTest::newRow("save chosen") << true;
}

// Opens the dialog with no remembered path. It must explain itself, offer the chooser once, and
// take either outcome without counting it as a change.
void TestLifecycle::firstUse()
{
    QFETCH(bool, choose);
    DialogFixture f;
    // The save exists in both rows, so the rows differ only in whether the chooser returns it.
    // With no choice queued, the chooser counts as cancelled.
    WriteFile(f.savePath(), MakeSave());
    if (choose)
        f.prompts.choices.push_back(f.savePath());
    CReseedDlg& dlg = f.open();

    QCOMPARE(f.prompts.texts(), QStringList{kFirstUse});
    const PromptRecord& prompt = f.prompts.messages[0];
    QCOMPARE(prompt.caption, DialogFixture::kTitle);
    QCOMPARE(prompt.icon, PromptIcon::None);
    // The prompt comes up before the dialog itself is on screen.
    QVERIFY(!prompt.windowVisible);
    QCOMPARE(f.prompts.choosers, 1);
    QCOMPARE(f.edit("IDC_PATH")->text(), choose ? f.savePath() : QString());
    QCOMPARE(f.status(), choose ? "Dungeon can be reset." : "Current file is invalid.");
    // A path taken from the chooser is not an edit. Were the flag set here, the reject() below
    // would ask the save question.
    QCOMPARE(dlg.m_bModified, 0);

    dlg.reject();
    QVERIFY(f.prompts.questions.empty());
    QCOMPARE(f.rememberedPath(), choose ? f.savePath() : QString());
    // The key stays, with an empty value when nothing was chosen.
    QVERIFY(ReadFile(f.settings.filePath()).contains("DiabloSavedGamePath="));

    // Without a remembered path, the next run asks again.
    f.prompts.messages.clear();
    // Reads the settings that reject() has just written. The messages were cleared first, so a
    // prompt found now can only come from this opening.
    f.open();
    QCOMPARE(f.prompts.texts().contains(kFirstUse), !choose);
}

void TestLifecycle::pathFromCommandLine_data()
{
    QTest::addColumn<bool>("remembered");  // whether a path is remembered from an earlier run
    QTest::addColumn<bool>("exists");      // whether the given path names a save
    QTest::newRow("over a remembered path") << true << true;
    QTest::newRow("at first use") << false << true;
    QTest::newRow("naming nothing") << true << false;
}

// A path handed over at the start wins over the remembered one and replaces it at closing, even
// when no file is there.
void TestLifecycle::pathFromCommandLine()
{
    QFETCH(bool, remembered);
    QFETCH(bool, exists);
    DialogFixture f;
    if (remembered)
        f.rememberSave();
    // The folder "nothing" is not created, so in that row the folder is missing as well as the
    // file.
    const QString given = f.savePath(exists ? "given/Game00.sav" : "nothing/Game00.sav");
    if (exists) {
        QVERIFY(QDir().mkpath(f.savePath("given")));
        QByteArray bytes = MakeSave();
        bytes[1383] = 'Z';  // named Zob, to tell it from the remembered save
        WriteFile(given, bytes);
    }
    // Built by hand instead of through f.open(), because OpenOnPath has to run before the dialog
    // is shown.
    f.dialog = std::make_unique<CReseedDlg>(f.services());
    f.dialog->OpenOnPath(given);
    f.dialog->show();

    QCOMPARE(f.prompts.texts(), QStringList());  // no first-use prompt, nothing to report
    QCOMPARE(f.prompts.choosers, 0);
    QCOMPARE(f.edit("IDC_PATH")->text(), given);
    QCOMPARE(f.edit("IDC_NAME")->text(), exists ? QString("Zob") : QString());
    QCOMPARE(f.status(), exists ? "Dungeon can be reset." : "Current file is invalid.");
    f.dialog->reject();
    QCOMPARE(f.rememberedPath(), given);
}

void TestLifecycle::rememberedPathThatCannotBeLoaded_data()
{
    QTest::addColumn<bool>("locked");
    QTest::newRow("file gone") << false;
    QTest::newRow("file locked") << true;
}

// A remembered path that fails to load must be neither forgotten nor replaced. A missing file is
// passed over in silence, while a locked one is reported.
void TestLifecycle::rememberedPathThatCannotBeLoaded()
{
    QFETCH(bool, locked);
    DialogFixture f;
    const QString path = f.rememberSave();
    // Declared at this level so that the lock lasts until the end of the test, through both
    // opening and closing.
    std::unique_ptr<FileHolder> holder;
    if (locked)
        holder = std::make_unique<FileHolder>(path, FileHolder::Mode::Locked);
    else
        QFile::remove(path);

    CReseedDlg& dlg = f.open();
    // The chooser belongs to first use. A remembered path keeps it away even when the path is of
    // no use.
    QCOMPARE(f.prompts.choosers, 0);
    QCOMPARE(f.prompts.texts(), locked ? QStringList{"Couldn't open file!"} : QStringList{});
    if (locked) {
        QCOMPARE(f.prompts.messages[0].caption, path);
        QVERIFY(!f.prompts.messages[0].windowVisible);
    }
    QCOMPARE(f.status(), QString("Current file is invalid."));
    dlg.reject();
    // The file may be back or unlocked by the next run, so closing keeps the path.
    QCOMPARE(f.rememberedPath(), path);
}

void TestLifecycle::pathComesBackInTheNextRun()
{
    DialogFixture f;
    WriteFile(f.savePath(), MakeSave());
    // Characters that INI files treat specially, and ones outside ASCII.
    const QStringList awkward{"a b, c.sav", "q\"uo'te=d;#x.sav", "back\\slash.sav", "Zoë 魔.sav", "@at.sav",
                              " lead and trail .sav"};
    for (const QString& name : awkward) {
        const QString path = f.dir.filePath(name);
        QFile::copy(f.savePath(), path);
        // In the first round nothing is remembered yet, so this choice already serves the
        // first-use chooser inside open(). In later rounds open() loads the path of the round
        // before, and the choice is for Browse.
        f.prompts.choices.push_back(path);
        f.open();
        QTest::mouseClick(f.button("Browse"), Qt::LeftButton);
        QCOMPARE(f.edit("IDC_PATH")->text(), path);
        f.dialog->reject();

        // A new run, with a new settings store on the same file.
        SettingsStore nextRun(f.settings.filePath());
        // Compares the stored text by itself first, so that a quoting error in the settings file
        // is told apart from an error in the dialog.
        QCOMPARE(nextRun.ReadSetting("Misc", "DiabloSavedGamePath"), path);
        f.open();
        QCOMPARE(f.edit("IDC_PATH")->text(), path);
        QCOMPARE(f.status(), QString("Dungeon can be reset."));
        f.dialog->reject();
    }
}

void TestLifecycle::undecodablePathNamesNoFile()
{
    // The remembered path's bytes are not UTF-8. Read as text, FF becomes
    // U+FFFD, whose bytes name another folder that holds another save.
    DialogFixture f;
    const QString lookalike = f.dir.filePath(QString::fromUtf8("bad\xEF\xBF\xBD"));
    QVERIFY(QDir().mkpath(lookalike));
    // A valid save in the lookalike folder makes a mix-up visible: if it were opened, the status
    // would say that the dungeon can be reset.
    WriteFile(lookalike + "/Game00.sav", MakeSave());
    // Nothing has written settings yet, so their folder may not exist.
    QVERIFY(QDir().mkpath(QFileInfo(f.settings.filePath()).path()));
    WriteFile(f.settings.filePath(),
              "[Misc]\nDiabloSavedGamePath=" + QFile::encodeName(f.dir.path()) + "/bad\xFF/Game00.sav\n");

    CReseedDlg& dlg = f.open();
    QCOMPARE(f.prompts.choosers, 0);
    QCOMPARE(f.status(), QString("Current file is invalid."));
    // With no file behind the path, Reset has to do nothing: no write and no message.
    QTest::mouseClick(f.button("Reset"), Qt::LeftButton);
    // Set by hand, since nothing was edited and reject() would otherwise close without asking.
    dlg.m_bModified = 1;
    f.prompts.answers.push_back(true);
    dlg.reject();  // the save question's Yes runs Reset too
    // texts() lists messages only, so the save question answered above does not appear in it.
    QCOMPARE(f.prompts.texts(), QStringList{});
    QCOMPARE(ReadFile(lookalike + "/Game00.sav"), MakeSave());
}

void TestLifecycle::chooserLeavesWorkingFolderAlone()
{
    // Browse, move to another folder, cancel: a relative path still names
    // the same file, and the next opening starts where the user went.
    QTemporaryDir here;
    QTemporaryDir there;
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(here.path()));
    // The working folder belongs to the whole process, so later tests would inherit a change. The
    // guard is declared after the temporary folders and so runs before they are removed.
    const auto restore = qScopeGuard([&] { QDir::setCurrent(before); });
    const QString relative = QFileInfo("Game00.sav").absoluteFilePath();

    // One object serves both openings, because the folder the user went to has to be carried from
    // the first to the second.
    WidgetPrompts prompts;
    QString startedIn;
    for (int opening = 0; opening < 2; ++opening) {
        WhenUp([&](QWidget* up) {
            auto* chooser = qobject_cast<QFileDialog*>(up);
            QVERIFY(chooser);
            // Overwritten at each opening, so after the loop it holds where the second one
            // started.
            startedIn = chooser->directory().absolutePath();
            chooser->setDirectory(there.path());
            chooser->reject();
        });
        // Both openings are given the same folder to start in, yet the second is expected to start
        // in the one visited last.
        QCOMPARE(prompts.ChooseSaveFile(nullptr, ChooserPlaces{here.path(), {}}), std::nullopt);
        QCOMPARE(QDir::currentPath(), QDir(here.path()).absolutePath());
        QCOMPARE(QFileInfo("Game00.sav").absoluteFilePath(), relative);
    }
    QCOMPARE(startedIn, QDir(there.path()).absolutePath());
}

void TestLifecycle::saveQuestion_data()
{
    QTest::addColumn<CloseBy>("way");
    QTest::addColumn<bool>("yes");
    // Four ways of closing times two answers make eight rows, named like "Esc, Yes".
    for (const auto& [name, way] : {std::pair{"Esc", CloseBy::Escape}, std::pair{"close button", CloseBy::CloseButton},
                                    std::pair{"Exit", CloseBy::Exit}, std::pair{"menu Close", CloseBy::MenuClose}}) {
        QTest::addRow("%s, Yes", name) << way << true;
        QTest::addRow("%s, No", name) << way << false;
    }
}

// However the dialog is closed, unsaved changes bring one question, asked after the window is
// gone. Yes writes the file and No leaves it as it was.
void TestLifecycle::saveQuestion()
{
    QFETCH(CloseBy, way);
    QFETCH(bool, yes);
    DialogFixture f;
    const QString path = f.rememberSave();
    CReseedDlg& dlg = f.open();
    // Has to follow open(), which seeds the generator from the clock and would override an earlier
    // seed. From 0 the first draw is 38.
    f.generator.SetGeneratorSeed(0);
    QTest::mouseClick(f.button("Randomize"), Qt::LeftButton);
    f.prompts.answers.push_back(yes);

    Close(f, way);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(f.prompts.questions.size(), size_t(1));
    QCOMPARE(f.prompts.questions[0].text, kSaveQuestion);
    QCOMPARE(f.prompts.questions[0].caption, QString("Exit"));
    QCOMPARE(f.prompts.questions[0].icon, PromptIcon::None);
    QVERIFY(!f.prompts.questions[0].windowVisible);
    // The seed lies at offset 1600, lowest byte first: 38 is 26 00 00 00, and the old 0x01020304
    // is 04 03 02 01. The length is given for the first array because its text holds zero bytes.
    const QByteArray seedBytes = ReadFile(path).mid(1600, 4);
    QCOMPARE(seedBytes, yes ? QByteArray("\x26\0\0\0", 4) : QByteArray("\x04\x03\x02\x01"));
    // Yes runs Reset, which clears the flag. After No nothing was saved, so it stays set.
    QCOMPARE(dlg.m_bModified, yes ? 0 : 1);
    QCOMPARE(f.rememberedPath(), path);
}

void TestLifecycle::noQuestionWithoutChanges()
{
    DialogFixture f;
    f.rememberSave();
    // Reset settles the change by writing it and Reload by dropping it. Either way nothing is left
    // to ask about, and a cancelled Browse must not bring the question back.
    for (const QString& settle : QStringList{"Reset", "Reload"}) {
        f.open();
        QTest::mouseClick(f.button("Randomize"), Qt::LeftButton);
        QTest::mouseClick(f.button(settle), Qt::LeftButton);
        QTest::mouseClick(f.button("Browse"), Qt::LeftButton);  // cancelled
        f.dialog->reject();
    }
    QVERIFY(f.prompts.questions.empty());

    // Typing a path counts as a change.
    f.open();
    // Moves the cursor to the end without selecting, so the x is added to the path instead of
    // replacing it.
    f.edit("IDC_PATH")->end(false);
    QTest::keyClicks(f.edit("IDC_PATH"), "x");
    f.dialog->reject();
    QCOMPARE(f.prompts.questions.size(), size_t(1));
    // The path is remembered as it stands in the field, although no save was written under that
    // name.
    QCOMPARE(f.rememberedPath(), f.savePath() + "x");
}

// A Reset that fails while closing must leave the file and the remembered path as they were, and
// still let the dialog close.
void TestLifecycle::failedResetAtClosingForgetsNothing()
{
    DialogFixture f;
    const QString remembered = f.rememberSave();
    const QString other = f.savePath("Other.sav");
    // Reset writes as far as offset 17024, as modalRunEndsAfterTheQuestion checks, so a save of
    // 2000 bytes has to grow past the limit of 10000 set below.
    const QByteArray otherBytes = MakeSave(2000);  // growing it will hit the size limit
    WriteFile(other, otherBytes);
    CReseedDlg& dlg = f.open();
    // With everything selected, the typed path replaces the old one. Typing also marks a change,
    // which is what makes reject() ask.
    f.edit("IDC_PATH")->selectAll();
    QTest::keyClicks(f.edit("IDC_PATH"), other);
    f.prompts.answers.push_back(true);

    {
        // The inner block ends the limit right after closing, so that it does not reach the rest
        // of the test.
        const FileSizeLimit limit(10000);
        dlg.reject();
    }

    QVERIFY(!dlg.isVisible());
    QCOMPARE(f.prompts.texts(), QStringList{"Disk full while accessing " + other + "."});
    // The whole file is compared: a partial write must not remain, neither in the old bytes nor as
    // added length.
    QCOMPARE(ReadFile(other), otherBytes);
    QCOMPARE(f.rememberedPath(), remembered);  // the write was abandoned with the Reset
}

// Run through exec(), the dialog must still ask and finish its Reset before the call returns, and
// the result stays Rejected even after a Yes.
void TestLifecycle::modalRunEndsAfterTheQuestion()
{
    DialogFixture f;
    const QString path = f.rememberSave();
    auto dialog = std::make_unique<CReseedDlg>(f.services());
    f.prompts.answers.push_back(true);
    // A timer of zero fires only once the loop inside exec() is running. Pressing Esc before
    // exec() would come too early to end it.
    QTimer::singleShot(0, dialog.get(), [&] {
        dialog->m_bModified = 1;
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
    });
    QCOMPARE(dialog->exec(), int(QDialog::Rejected));
    QCOMPARE(f.prompts.questions.size(), size_t(1));
    QCOMPARE(f.prompts.messages.size(), size_t(0));
    // These four bytes, the number 1 with its lowest byte first, show that the Yes carried the
    // Reset through to the file.
    QCOMPARE(ReadFile(path).mid(17024, 4), QByteArray("\x01\0\0\0", 4));
}

void TestLifecycle::sameSecondSameSeeds()
{
    DialogFixture f;
    f.rememberSave();
    // open() reads the clock at some point between these two readings. If a second ticks over in
    // between, say from 100 to 101, either seed is right, so both are tried.
    const std::int32_t before = ReadClockSeconds();
    f.open();
    const std::int32_t after = ReadClockSeconds();
    QTest::mouseClick(f.button("Randomize"), Qt::LeftButton);
    QStringList expected;
    for (std::int32_t clock : {before, after}) {
        // A separate generator works out the expected draw without using up one from the generator
        // under test.
        SeedGenerator twin;
        // The clock value is signed and the seed is not. The cast keeps its 32 bits, so a negative
        // reading would still give a definite seed.
        twin.SetGeneratorSeed(static_cast<std::uint32_t>(clock));
        expected << QString::number(twin.DrawSeed());
    }
    QVERIFY2(expected.contains(f.edit("IDC_SEED")->text()), qPrintable(f.edit("IDC_SEED")->text()));
}

void TestLifecycle::windowMenu_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("focus");  // the control with the focus
    QTest::addColumn<bool>("windowMenu");  // or else the field's own menu
    QTest::newRow("right-click") << "right-click" << "IDC_NAME" << true;
    QTest::newRow("Menu key on a button") << "Menu" << "Reset" << true;
    QTest::newRow("Shift+F10 on a button") << "Shift+F10" << "Reset" << true;
    QTest::newRow("Alt+Space in a field") << "Alt+Space" << "IDC_NAME" << true;
    QTest::newRow("Menu key in a field") << "Menu" << "IDC_NAME" << false;
    QTest::newRow("Shift+F10 in a field") << "Shift+F10" << "IDC_NAME" << false;
}

void TestLifecycle::windowMenu()
{
    // The platform's items of a fixed-size dialog, Close the bold default,
    // then ours, About last; opened from anywhere but a field's keys, which
    // open the field's own menu. The field stays as it was. (The X server's
    // Menu key is a context menu event for the control with the focus; the
    // end-to-end test presses the key itself.)
    QFETCH(QString, how);
    QFETCH(QString, focus);
    QFETCH(bool, windowMenu);
    DialogFixture f;
    f.rememberSave();
    f.open();
    QStringList items;
    QString defaultItem;
    QPoint opensAt;
    // Set up before any key or event is sent. It notes what the menu holds and where it stands,
    // then closes it, so that no item is triggered.
    WhenUp([&](QWidget* menu) {
        for (QAction* action : menu->actions())
            items << (action->isSeparator() ? "-" : action->text());
        if (const QAction* item = static_cast<QMenu*>(menu)->defaultAction())
            defaultItem = item->text();
        opensAt = menu->pos();
        menu->close();
    });
    QApplication::setActiveWindow(f.dialog.get());  // the offscreen platform does not give it back
    // The prefix tells a field's identifier from a button's caption. The cast gives both branches
    // of the choice a common type.
    QWidget* control = focus.startsWith("IDC_") ? static_cast<QWidget*>(f.edit(qPrintable(focus))) : f.button(focus);
    control->setFocus();
    if (how == "right-click") {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), f.dialog->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(f.dialog.get(), &event);
    } else if (how == "Menu") {
        // A keyboard request goes to the control with the focus, while the right-click above goes
        // to the dialog.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(2, 2), control->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(control, &event);
    } else {
        QTest::keyClick(control, how == "Shift+F10" ? Qt::Key_F10 : Qt::Key_Space,
                        how == "Shift+F10" ? Qt::ShiftModifier : Qt::AltModifier);
    }
    if (windowMenu) {
        QCOMPARE(items, QStringList({"&Move", "-", "&Close\tAlt+F4", "-", "Show &Backups\tCtrl+B", "-",
                                     "&About Lanternmoss..."}));
        QCOMPARE(defaultItem, QString("&Close\tAlt+F4"));
        // For a right-click the place is left unchecked. A key has no pointer position, so the
        // menu hangs from the lower left corner of the control.
        if (how != "right-click")  // under the control with the focus
            QCOMPARE(opensAt, control->mapToGlobal(QPoint(0, control->height())));
    } else {
        QTRY_VERIFY(!items.isEmpty());  // the field's menu pops up without a loop of its own
        // Only the start of the item is matched, since its shortcut follows in the same text.
        // "Select All" marks this as the field's own menu.
        QVERIFY2(!items.filter(QRegularExpression("^Select All")).isEmpty(), qPrintable(items.join('|')));
    }
    QVERIFY(f.dialog->isVisible());
    // Alt+Space above all must not type a blank into the name.
    QCOMPARE(f.edit("IDC_NAME")->text(), QString("Bob"));
}

void TestLifecycle::saveQuestionHasNoOtherWayOut_data()
{
    QTest::addColumn<QString>("first");  // tried first: Esc and the close box must do nothing
    QTest::addColumn<PromptDefault>("defaultButton");
    QTest::addColumn<bool>("yes");
    QTest::newRow("Esc, then Yes") << "Esc" << PromptDefault::Yes << true;
    QTest::newRow("close box, then No") << "close" << PromptDefault::Yes << false;
    QTest::newRow("Enter, Yes the default") << "Enter" << PromptDefault::Yes << true;
    QTest::newRow("Enter, No the default") << "Enter" << PromptDefault::No << false;
}

void TestLifecycle::saveQuestionHasNoOtherWayOut()
{
    // The real box: Yes and No, and Esc or the close box do nothing; Enter
    // answers with the default button.
    QFETCH(QString, first);
    QFETCH(PromptDefault, defaultButton);
    QFETCH(bool, yes);
    QStringList buttons;
    bool stillUp = false;
    // Starts as true, the failing value, so the check at the end also fails if the box never came
    // up.
    bool closeBox = true;
    WhenUp([&](QWidget* up) {
        auto* box = qobject_cast<QMessageBox*>(up);
        QVERIFY(box);
        closeBox = box->windowFlags().testFlag(Qt::WindowCloseButtonHint);
        for (QAbstractButton* button : box->buttons())
            buttons << button->text();
        // Enter is itself the answer, so there is no later look at the box. That leaves stillUp
        // false, which the check below allows for.
        if (first == "Enter") {
            QTest::keyClick(box, Qt::Key_Return);
            return;
        }
        if (first == "Esc")
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->close();  // as the close box and Alt+F4 ask it
        // Lets the event loop run for a moment, so that a close that was merely put off would have
        // happened before the look at the box.
        QTest::qWait(50);
        stillUp = box->isVisible();
        // The box is still waiting, so a real answer has to end it; otherwise AskYesNo would not
        // return.
        box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    WidgetPrompts prompts;
    QCOMPARE(prompts.AskYesNo(nullptr, kSaveQuestion, "Exit", defaultButton), yes);
    QVERIFY(stillUp || first == "Enter");
    QVERIFY(!closeBox);  // the window manager greys or leaves out its close button
    // The order of the buttons depends on the platform's style, so only the set is compared.
    buttons.sort();
    QCOMPARE(buttons, QStringList({"&No", "&Yes"}));
}

void TestLifecycle::messagesArePlainText()
{
    // A path is shown as it is named, markup and all.
    const QString path = "/tmp/<i>q</i>/Game00.sav";
    QList<Qt::TextFormat> formats;
    // Serves both kinds of box. It has to press a button each time, or the call that opened the
    // box would not return.
    const auto look = [&](QWidget* up) {
        auto* box = qobject_cast<QMessageBox*>(up);
        QVERIFY(box);
        // This is the object name that Qt itself gives the text label of a message box.
        auto* label = box->findChild<QLabel*>("qt_msgbox_label");
        QVERIFY(label && label->text().contains(path));
        // With automatic detection, the tags in the path would turn the text into rich text and
        // vanish from view.
        formats << label->textFormat();
        // Two buttons mean the question and one means a message; each gets a button that it really
        // has.
        box->button(box->buttons().size() > 1 ? QMessageBox::No : QMessageBox::Ok)->click();
    };
    WidgetPrompts prompts;
    WhenUp(look);
    prompts.Message(nullptr, path + " is not a valid save file.", "lanternmoss", PromptIcon::Critical);
    // Set up afresh, since each call of WhenUp deals with one popup.
    WhenUp(look);
    prompts.AskYesNo(nullptr, path, "Exit", PromptDefault::Yes);
    // Two entries are needed, so this also shows that both boxes were seen.
    QCOMPARE(formats, (QList<Qt::TextFormat>{Qt::PlainText, Qt::PlainText}));
}

void TestLifecycle::aboutBoxChangesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("OK") << "OK";
    QTest::newRow("Enter") << "Enter";
    QTest::newRow("Esc") << "Esc";
    QTest::newRow("close button") << "close";
}

void TestLifecycle::aboutBoxChangesNothing()
{
    QFETCH(QString, how);
    DialogFixture f;
    f.rememberSave();
    CReseedDlg& dlg = f.open();
    QTest::mouseClick(f.button("Randomize"), Qt::LeftButton);
    const QString seed = f.edit("IDC_SEED")->text();

    // The second opening shows that closing the box leaves nothing behind that would stop it from
    // coming up again.
    for (int opening = 0; opening < 2; ++opening) {
        QString title;
        QStringList texts;
        WhenUp([&](QWidget* box) {
            title = box->windowTitle();
            for (auto* label : box->findChildren<QLabel*>())
                texts << label->text();
            if (how == "OK")
                QTest::mouseClick(box->findChild<QPushButton*>(), Qt::LeftButton);
            else if (how == "close")
                box->close();
            else
                QTest::keyClick(box, how == "Esc" ? Qt::Key_Escape : Qt::Key_Return);
        });
        // Calls the handler directly and leaves out the menu. It returns after the box has closed,
        // so the title and texts are filled in by the next line.
        dlg.OnSysCommand(CReseedDlg::IDM_ABOUTBOX);
        QCOMPARE(title, QString("About Lanternmoss"));
        QVERIFY(texts.contains("Lanternmoss Version 1.6"));
    }
    QCOMPARE(f.edit("IDC_SEED")->text(), seed);
    // The pending Randomize must survive the box: same seed, same status, still marked as changed.
    // Enter or Esc reaching the dialog behind it would show here.
    QCOMPARE(f.status(), QString("Current configuration has not been saved."));
    QCOMPARE(dlg.m_bModified, 1);
    QVERIFY(dlg.isVisible());
}

void TestLifecycle::aboutBoxHelp()
{
    DialogFixture f;
    f.rememberSave();
    CReseedDlg& dlg = f.open();
    WhenUp([](QWidget* box) {
        // Plain F1 asks for help; with Alt held it must not, so the two presses are expected to
        // give a single topic.
        QTest::keyClick(box, Qt::Key_F1);
        QTest::keyClick(box, Qt::Key_F1, Qt::AltModifier);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    dlg.OnSysCommand(CReseedDlg::IDM_ABOUTBOX);
    // 0x20000 + 100 is 131172. Comparing the whole list also catches a topic sent twice.
    QCOMPARE(f.viewer.topics, std::vector<unsigned>{0x20000 + 100});
}

void TestLifecycle::promptHelpTopic()
{
    // The real message box: F1 in a validation message asks for its topic.
    WidgetPrompts prompts;
    std::vector<unsigned> topics;
    prompts.SetHelpHandler([&](unsigned topic) { topics.push_back(topic); });
    QString icon;
    WhenUp([&](QWidget* box) {
        auto* message = qobject_cast<QMessageBox*>(box);
        // The icon is put into words here and compared after the box is closed. A popup that is no
        // message box would give "other".
        icon = message && message->icon() == QMessageBox::Warning ? "warning" : "other";
        // F1 must leave the box open, since Return is still needed to dismiss it.
        QTest::keyClick(box, Qt::Key_F1);
        QTest::keyClick(box, Qt::Key_Return);
    });
    prompts.Message(nullptr, "Please enter a positive integer.", "lanternmoss", PromptIcon::Warning, 0xF117);
    // The caller passes 0xF117 and the handler gets it with 0x30000 added, which makes 0x3F117.
    QCOMPARE(topics, std::vector<unsigned>{0x30000 + 0xF117});
    QCOMPARE(icon, QString("warning"));
}

// These tests create widgets and so need the QApplication that this main sets up.
QTEST_MAIN(TestLifecycle)
void TestLifecycle::threadWaitingOnAFileSystemIsSeen()
{
    // Opening a FIFO waits in the kernel until a writer comes, as a look
    // into a stopped mount waits for its server: the program must know
    // before it would wait for that thread at its end.
    QTemporaryDir dir;
    // The thread below reads this array by reference, so it has to live until join() has returned.
    const QByteArray fifo = QFile::encodeName(dir.filePath("fifo"));
    QVERIFY(mkfifo(fifo.constData(), 0600) == 0);
    // Taken before the thread starts, so that a later true can be put down to the waiting reader.
    QVERIFY(!AnyThreadStuckInKernel());
    // Without O_NONBLOCK, opening a FIFO for reading blocks until some process or thread opens it
    // for writing.
    std::thread reader([&] { close(open(fifo.constData(), O_RDONLY | O_CLOEXEC)); });
    // Polled, because the new thread needs a moment to start and reach the blocking call.
    QTRY_VERIFY(AnyThreadStuckInKernel());
    // Opening the other end releases the reader. It has to come before join(), which would
    // otherwise wait forever.
    close(open(fifo.constData(), O_WRONLY | O_CLOEXEC));
    reader.join();
    QVERIFY(!AnyThreadStuckInKernel());
}

#include "tst_lifecycle.moc"

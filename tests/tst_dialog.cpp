// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "dialog_fixture.h"

#include "format/layout.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>



namespace {
// These strings are compared with the status field and the prompts in full, so a change of wording
// in the dialog needs the same change here.
const QString kCanBeReset = "Dungeon can be reset.";
const QString kInvalid = "Current file is invalid.";
const QString kNotSaved = "Current configuration has not been saved.";
const QString kFileChanged = "Current file has been changed.";
const QString kHasBeenReset = "Dungeon has been reset.";
// Expected for text that does not read as a number. Zero itself passes: a save holding only its
// signature shows seed 0 and can still be reset.
const QString kPositiveInteger = "Please enter a positive integer.";

// The save of MakeSave() shows this seed.
const QString kFileSeed = QString::number(0x01020304);
}  // namespace

// Drives the dialog through its real controls and checks four things after each action: the
// fields, the status text, m_bModified and the recorded prompts, plus the bytes on disk where a
// write is possible. Each test builds its own DialogFixture, so no test relies on what another
// left behind. The save must be in place and remembered before f.open(), because the window loads
// it while opening. A slot with a _data partner runs once per row of that partner's table.
class TestDialog : public QObject {
    Q_OBJECT

private slots:
    void reloadShowsFile_data();
    void reloadShowsFile();
    void lockedFileCannotBeRead();
    void randomizeDrawsNextSeed();
    void resetWritesShownValues();
    void latin1NameRoundTrips();
    void refusedSeedDuringResetWritesNothing();
    void interruptedResetIsPutBackAndTold();
    void seedEdits_data();
    void seedEdits();
    void nameFieldTakesFourteenSingleByteCharacters();
    void editsWithoutValidFileAreUndone();
    void typedPathIsUsedByReset();
    void enterRunsFocusedButtonOrReload_data();
    void enterRunsFocusedButtonOrReload();
    void equalTransferKeepsCaretAndSelection();
    void transferNeverRunsChangeHandlers();
    void escapeClosesWithoutTransfer();
    void exitRefusesInvalidSeed();
    void browse();
    void failedResetIsReportedAndChangesNothing();
    void stepThatFailedIsNamed_data();
    void stepThatFailedIsNamed();
    void helpTopic();
    void layoutFollowsTheControlTable();
    void badInput_data();
    void badInput();
    void fieldsHaveAccessibleNames_data();
    void fieldsHaveAccessibleNames();
};

// The second row differs from a save in its third byte already: "MSX" where the signature is
// "MSD".
void TestDialog::reloadShowsFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("seed");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("status");
    QTest::newRow("save") << MakeSave() << kFileSeed << "Bob" << kCanBeReset;
    QTest::newRow("not a save") << QByteArray("MSX and more") << "0" << "" << kInvalid;
}

// Opening the window counts as the first load, and Reload must give the same result. In the
// invalid row Randomize is refused, so there the last checks show that two further tests of the
// file leave seed 0 and the status alone.
void TestDialog::reloadShowsFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, seed);
    QFETCH(QString, name);
    QFETCH(QString, status);
    DialogFixture f;
    const QString path = f.rememberSave(file);
    CReseedDlg& dlg = f.open();
    QCOMPARE(f.edit("IDC_PATH")->text(), path);
    QCOMPARE(f.edit("IDC_SEED")->text(), seed);
    QCOMPARE(f.edit("IDC_NAME")->text(), name);
    QCOMPARE(f.status(), status);
    QCOMPARE(dlg.m_bModified, 0);
    QVERIFY(f.prompts.messages.empty());
    QCOMPARE(QApplication::focusWidget(), f.edit("IDC_PATH"));

    // Reload after Randomize drops the drawn seed without asking.
    QTest::mouseClick(f.button("Randomize"), Qt::LeftButton);
    QTest::mouseClick(f.button("Reload"), Qt::LeftButton);
    QCOMPARE(f.edit("IDC_SEED")->text(), seed);
    QCOMPARE(f.status(), status);
    QCOMPARE(dlg.m_bModified, 0);
}

// The lock is taken before the window opens, so the very first load fails. This message carries
// the file's path as its caption, where the dialog's other messages carry its title.
void TestDialog::lockedFileCannotBeRead()
{
    DialogFixture f;
    const QString path = f.rememberSave();
    FileHolder holder(path, FileHolder::Mode::Locked);
    f.open();
    QCOMPARE(f.status(), kInvalid);
    QCOMPARE(f.prompts.texts(), QStringList{"Couldn't open file!"});
    QCOMPARE(f.prompts.messages[0].caption, path);
    QCOMPARE(f.prompts.messages[0].icon, PromptIcon::None);

    // Randomize and Reset test the file, say so, and change nothing.
    QTest::mouseClick(f.button("Randomize"), Qt::LeftButton);
    QTest::mouseClick(f.button("Reset"), Qt::LeftButton);
    // One message from opening, one from Randomize and one from Reset: a failed test of the file
    // is reported each time, not just the first.
    QCOMPARE(f.prompts.texts(), QStringList(3, "Couldn't open file!"));
    QCOMPARE(f.status(), kInvalid);
    QCOMPARE(f.dialog->m_bModified, 0);
}

// The generator is seeded after opening, so the numbers expected below do not depend on how the
// dialog seeds it at start.
void TestDialog::randomizeDrawsNextSeed()
{
    DialogFixture f;
    WriteFile(f.savePath(), "not a save");
    f.settings.WriteSetting("Misc", "DiabloSavedGamePath", f.savePath());
    CReseedDlg& dlg = f.open();
    f.generator.SetGeneratorSeed(0);

    // Refused without a valid save: nothing changes and nothing is drawn.
    QTest::mouseClick(f.button("Randomize"), Qt::LeftButton);
    QCOMPARE(f.edit("IDC_SEED")->text(), QString("0"));
    QCOMPARE(f.status(), kInvalid);
    QCOMPARE(dlg.m_bModified, 0);

    // The file turns valid behind the open window and no Reload follows. Randomize must therefore
    // look at the disk itself rather than trust the status shown.
    WriteFile(f.savePath(), MakeSave());
    QTest::mouseClick(f.button("Randomize"), Qt::LeftButton);
    // 38 is the first number drawn from seed 0 and 7719 the second. Had the refused click above
    // used up a draw, 7719 would appear here already.
    QCOMPARE(f.edit("IDC_SEED")->text(), QString("38"));
    QCOMPARE(f.status(), kNotSaved);
    QCOMPARE(dlg.m_bModified, 1);
    QTest::mouseClick(f.button("Randomize"), Qt::LeftButton);
    QCOMPARE(f.edit("IDC_SEED")->text(), QString("7719"));
    QCOMPARE(ReadFile(f.savePath()), MakeSave());  // only Reset writes
}

// Compares the whole file after the first Reset, so a byte changed outside the expected ranges
// fails too. The second Reset then writes edited values over a file that has been reset before.
void TestDialog::resetWritesShownValues()
{
    DialogFixture f;
    const QString path = f.rememberSave();
    CReseedDlg& dlg = f.open();

    // Straight after loading, Reset writes the same values and the markers.
    QTest::mouseClick(f.button("Reset"), Qt::LeftButton);
    QCOMPARE(f.status(), kHasBeenReset);
    QByteArray expected = MakeSave();
    // The name fills a fixed 14 bytes. "Bob" is followed by eleven zero bytes, so nothing of a
    // longer earlier name stays behind it.
    expected.replace(1383, 14, QByteArray("Bob").leftJustified(14, '\0'));
    expected.replace(1732, 16, QByteArray(16, '\0'));
    // The marker is the number 1 in four bytes, lowest byte first. The explicit length is needed
    // because the text would otherwise end at its first zero byte.
    expected.replace(17024, 4, QByteArray("\x01\0\0\0", 4));
    QCOMPARE(ReadFile(path), expected);

    QLineEdit* seed = f.edit("IDC_SEED");
    // Selecting first lets the first digit replace the old seed in one edit. Deleting the old text
    // beforehand would leave the field empty for a moment, which is refused with a message.
    seed->selectAll();
    QTest::keyClicks(seed, "4294967295");
    f.edit("IDC_NAME")->selectAll();
    QTest::keyClicks(f.edit("IDC_NAME"), "Griswold");
    QCOMPARE(dlg.m_bModified, 1);
    QTest::mouseClick(f.button("Reset"), Qt::LeftButton);
    QCOMPARE(f.status(), kHasBeenReset);
    QCOMPARE(dlg.m_bModified, 0);
    const QByteArray after = ReadFile(path);
    // 4294967295 is the largest value that four bytes hold, so all of them become FF. A signed or
    // narrower conversion on the way would show up here.
    QCOMPARE(after.mid(1600, 4), QByteArray("\xFF\xFF\xFF\xFF"));
    QCOMPARE(after.mid(1383, 14), QByteArray("Griswold").leftJustified(14, '\0'));
    QVERIFY(f.prompts.messages.empty());
}

void TestDialog::latin1NameRoundTrips()
{
    // Name bytes are single-byte characters: C4 is Ä, shown and written back as C4.
    DialogFixture f;
    QByteArray save = MakeSave();
    // Four bytes, the closing zero included, cover the "Bob" and terminator of the standard save.
    // Only the length argument keeps that zero in the array.
    save.replace(1383, 4, QByteArray("\xC4sa\0", 4));
    const QString path = f.rememberSave(save);
    f.open();
    QCOMPARE(f.edit("IDC_NAME")->text(), QString::fromUtf8("\xC3\x84sa"));
    QTest::mouseClick(f.button("Reset"), Qt::LeftButton);
    QCOMPARE(f.status(), kHasBeenReset);
    QCOMPARE(ReadFile(path).mid(1383, 14), QByteArray("\xC4sa").leftJustified(14, '\0'));
}

// Reset has to read the controls before it touches the file. If that read fails, it stops after
// one message, with file, status and flag as they were.
void TestDialog::refusedSeedDuringResetWritesNothing()
{
    DialogFixture f;
    const QString path = f.rememberSave();
    CReseedDlg& dlg = f.open();
    // setText() emits textChanged but not textEdited, which is kept for the user's own edits. The
    // single message expected below shows that the text is first judged when Reset reads it.
    f.edit("IDC_SEED")->setText("12a");  // as if a refused text were still there
    QTest::mouseClick(f.button("Reset"), Qt::LeftButton);
    QCOMPARE(f.prompts.texts(), QStringList{kPositiveInteger});
    QCOMPARE(ReadFile(path), MakeSave());
    QCOMPARE(f.status(), kCanBeReset);
    QCOMPARE(dlg.m_bModified, 0);
}

// The interruption is staged before the window opens, since the repair belongs to opening. The
// file is put back before it is loaded, so the fields show the restored save.
void TestDialog::interruptedResetIsPutBackAndTold()
{
    DialogFixture f;
    const QByteArray before = MakeSave(2000);
    const QString path = f.rememberSave(before);
    InterruptReset(path);
    f.open();
    QCOMPARE(f.prompts.texts(),
             QStringList{"The last Reset of " + path + " was interrupted. The save has been put back as it was before it."});
    QCOMPARE(f.prompts.messages[0].caption, DialogFixture::kTitle);
    QCOMPARE(f.prompts.messages[0].icon, PromptIcon::None);
    // The message comes before the window is on screen, so it must not depend on a visible parent.
    QVERIFY(!f.prompts.messages[0].windowVisible);
    // Equality covers the length as well. The save is cut to 2000 bytes, while a finished Reset
    // leaves at least 17028, so added bytes would have to be gone again.
    QCOMPARE(ReadFile(path), before);
    QCOMPARE(f.status(), kCanBeReset);
    QCOMPARE(f.edit("IDC_NAME")->text(), QString("Bob"));

    QTest::mouseClick(f.button("Reload"), Qt::LeftButton);
    QCOMPARE(f.prompts.messages.size(), size_t(1));  // told once
}

// The typed text lands in front of 16909060. "9" gives 916909060, still within 32 bits, while "0"
// and a blank are accepted and then dropped when the field is rewritten from the number. The
// refused rows fall back to the last good seed.
void TestDialog::seedEdits_data()
{
    QTest::addColumn<QString>("typed");     // typed at the start of the field; "<clear>" deletes all
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("refused");
    QTest::newRow("zero in front") << "0" << kFileSeed << false;
    QTest::newRow("blank in front") << " " << kFileSeed << false;
    QTest::newRow("digit in front") << "9" << "916909060" << false;
    QTest::newRow("letter") << "x" << kFileSeed << true;
    QTest::newRow("everything deleted") << "<clear>" << kFileSeed << true;
    QTest::newRow("minus") << "-" << kFileSeed << true;
}

void TestDialog::seedEdits()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(bool, refused);
    DialogFixture f;
    f.rememberSave();
    CReseedDlg& dlg = f.open();
    QLineEdit* seed = f.edit("IDC_SEED");
    seed->setFocus();
    if (typed == "<clear>") {
        seed->selectAll();
        QTest::keyClick(seed, Qt::Key_Delete);
    } else {
        seed->setCursorPosition(0);
        QTest::keyClicks(seed, typed);
    }
    QCOMPARE(seed->text(), shown);
    // Holds for refused edits too: the flag and the status change with any attempt to edit, even
    // when the old seed comes back.
    QCOMPARE(dlg.m_bModified, 1);
    QCOMPARE(f.status(), kNotSaved);
    if (refused) {
        // Exactly one message per refusal. Putting the old seed back must not count as another
        // edit, or a second message would follow.
        QCOMPARE(f.prompts.texts(), QStringList{kPositiveInteger});
        QCOMPARE(f.prompts.messages[0].caption, DialogFixture::kTitle);
        QCOMPARE(f.prompts.messages[0].icon, PromptIcon::Warning);
        QCOMPARE(QApplication::focusWidget(), seed);
    } else {
        QVERIFY(f.prompts.messages.empty());
    }
}

// Two limits work together: the length of the name's 14 bytes on disk, and the characters that one
// byte can hold. Both must apply to typing and to pasting.
void TestDialog::nameFieldTakesFourteenSingleByteCharacters()
{
    DialogFixture f;
    f.rememberSave();
    f.open();
    QLineEdit* name = f.edit("IDC_NAME");
    name->selectAll();
    // Seventeen letters are typed and those after N, the fourteenth, are dropped. The paste that
    // follows finds the field full and adds nothing.
    QTest::keyClicks(name, "ABCDEFGHIJKLMNOPQ");
    QCOMPARE(name->text(), QString("ABCDEFGHIJKLMN"));
    QApplication::clipboard()->setText("xyz");
    name->paste();
    QCOMPARE(name->text(), QString("ABCDEFGHIJKLMN"));
    name->clear();
    for (const QChar c : QString::fromUtf8("Ä€é"))  // the euro sign has no single byte
        QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QCOMPARE(name->text(), QString::fromUtf8("Äé"));
    QApplication::clipboard()->setText(QString::fromUtf8("€uro"));
    // A paste is taken or refused as a whole: the euro sign keeps out "uro" as well, although
    // those letters would be accepted when typed.
    name->paste();
    QCOMPARE(name->text(), QString::fromUtf8("Äé"));
    QTest::mouseClick(f.button("Reset"), Qt::LeftButton);
    QCOMPARE(ReadFile(f.savePath()).mid(1383, 3), QByteArray("\xC4\xE9\0", 3));
}

// "123" and "Bob" are both acceptable values, so it is the invalid file alone that undoes them.
// This happens without a message, unlike a refused seed.
void TestDialog::editsWithoutValidFileAreUndone()
{
    DialogFixture f;
    f.rememberSave("not a save");
    CReseedDlg& dlg = f.open();
    QTest::keyClicks(f.edit("IDC_SEED"), "123");
    QTest::keyClicks(f.edit("IDC_NAME"), "Bob");
    QCOMPARE(f.edit("IDC_SEED")->text(), QString("0"));
    QCOMPARE(f.edit("IDC_NAME")->text(), QString());
    QCOMPARE(f.status(), kInvalid);
    QCOMPARE(dlg.m_bModified, 0);
    QVERIFY(f.prompts.messages.empty());
}

// Typing a path changes only m_strPath, the status and the flag. The other fields wait for a
// Reload, so a Reset in between carries the first save's name and seed over to the second file.
void TestDialog::typedPathIsUsedByReset()
{
    DialogFixture f;
    f.rememberSave();
    CReseedDlg& dlg = f.open();
    // A second save, held locked: typing its path must not open it.
    QByteArray other = MakeSave();
    other.replace(1383, 5, "Zed\0\0");
    const QString otherPath = f.savePath("Other.sav");
    WriteFile(otherPath, other);
    {
        // If any keystroke opened the file, the lock would produce "Couldn't open file!", so the
        // empty message list below is the proof. The lock ends with this block because Reset needs
        // the file afterwards.
        FileHolder holder(otherPath, FileHolder::Mode::Locked);
        QLineEdit* path = f.edit("IDC_PATH");
        path->selectAll();
        QTest::keyClicks(path, otherPath);
        QCOMPARE(dlg.m_strPath, otherPath);
        QCOMPARE(f.status(), kFileChanged);
        QCOMPARE(dlg.m_bModified, 1);
        QVERIFY(f.prompts.messages.empty());
    }
    // The name and seed shown are still the first file's, and Reset writes them.
    QCOMPARE(f.edit("IDC_NAME")->text(), QString("Bob"));
    QTest::mouseClick(f.button("Reset"), Qt::LeftButton);
    QCOMPARE(ReadFile(otherPath).mid(1383, 4), QByteArray("Bob\0", 4));
    QCOMPARE(f.status(), kHasBeenReset);
}

// Enter in an edit field reaches the default button, Reload. On a focused button it runs that
// button instead, which the two last rows tell apart by their status.
void TestDialog::enterRunsFocusedButtonOrReload_data()
{
    QTest::addColumn<QString>("focus");  // an edit field's id or a button's text
    QTest::addColumn<QString>("status");
    QTest::newRow("path field") << "IDC_PATH" << kCanBeReset;
    QTest::newRow("seed field") << "IDC_SEED" << kCanBeReset;
    QTest::newRow("name field") << "IDC_NAME" << kCanBeReset;
    QTest::newRow("status field") << "IDC_STATUS" << kCanBeReset;
    QTest::newRow("Randomize") << "Randomize" << kNotSaved;
    QTest::newRow("Reset") << "Reset" << kHasBeenReset;
}

void TestDialog::enterRunsFocusedButtonOrReload()
{
    QFETCH(QString, focus);
    QFETCH(QString, status);
    DialogFixture f;
    f.rememberSave();
    CReseedDlg& dlg = f.open();
    // Opening already leaves "Dungeon can be reset." in the status field. Without this placeholder
    // the edit field rows would pass even if Enter did nothing.
    dlg.m_strStatus = "(before)";
    dlg.UpdateData(false);
    // The cast gives both branches one common type. The pointer from qPrintable() lives until the
    // end of the full expression, long enough for the lookup.
    QWidget* target = focus.startsWith("IDC_") ? static_cast<QWidget*>(f.edit(qPrintable(focus)))
                                               : f.button(focus);
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Return);
    QCOMPARE(f.status(), status);
    QVERIFY(dlg.isVisible());
}

// QLineEdit::setText() moves the caret to the end and drops the selection. Both surviving the
// transfer shows that a field already holding the right text is left alone.
void TestDialog::equalTransferKeepsCaretAndSelection()
{
    DialogFixture f;
    f.rememberSave();
    CReseedDlg& dlg = f.open();
    QLineEdit* name = f.edit("IDC_NAME");
    QLineEdit* path = f.edit("IDC_PATH");
    name->setSelection(1, 1);
    path->setCursorPosition(3);
    QVERIFY(dlg.UpdateData(false));
    QCOMPARE(name->selectedText(), QString("o"));
    QCOMPARE(path->cursorPosition(), 3);

    // A name of exactly 14 characters passes a read of the controls.
    name->setText("ABCDEFGHIJKLMN");
    QVERIFY(dlg.UpdateData(true));
    QCOMPARE(dlg.m_strName, QString("ABCDEFGHIJKLMN"));
}

// UpdateData(false) copies members to controls and UpdateData(true) copies them back. If filling
// the controls set off the edit handlers, the program's own update would be taken for a change by
// the user and mark the save as modified.
void TestDialog::transferNeverRunsChangeHandlers()
{
    DialogFixture f;
    f.rememberSave();
    CReseedDlg& dlg = f.open();
    // Nothing a control says while the window fills it in reaches anybody.
    QSignalSpy pathChanged(f.edit("IDC_PATH"), &QLineEdit::textChanged);
    QSignalSpy seedChanged(f.edit("IDC_SEED"), &QLineEdit::textChanged);
    QSignalSpy nameChanged(f.edit("IDC_NAME"), &QLineEdit::textChanged);
    dlg.m_strPath = f.savePath("elsewhere.sav");
    dlg.m_dwSeed = 5;
    dlg.m_strName = "Other";
    QVERIFY(dlg.UpdateData(false));
    QCOMPARE(f.edit("IDC_SEED")->text(), QString("5"));
    // All three texts did change, so a count of zero means the fields' signals are held back
    // during the transfer, not that nothing was set.
    QCOMPARE(pathChanged.count() + seedChanged.count() + nameChanged.count(), 0);
    QCOMPARE(f.status(), kCanBeReset);  // a change handler would have changed it
    QCOMPARE(dlg.m_bModified, 0);
}

// Exit reads and checks the controls first, but Escape must not: text that would be refused can
// then not keep the user from leaving.
void TestDialog::escapeClosesWithoutTransfer()
{
    DialogFixture f;
    f.rememberSave();
    CReseedDlg& dlg = f.open();
    f.edit("IDC_SEED")->setText("not a number");  // as if a refused text were still there
    QTest::keyClick(f.edit("IDC_SEED"), Qt::Key_Escape);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QVERIFY(f.prompts.messages.empty());
}

void TestDialog::exitRefusesInvalidSeed()
{
    DialogFixture f;
    f.rememberSave();
    CReseedDlg& dlg = f.open();
    f.edit("IDC_SEED")->setText("12a");
    QTest::mouseClick(f.button("Exit"), Qt::LeftButton);
    QVERIFY(dlg.isVisible());
    QCOMPARE(f.prompts.texts(), QStringList{kPositiveInteger});
    QCOMPARE(QApplication::focusWidget(), f.edit("IDC_SEED"));
    // The refused text stays, selected and focused, so that typing replaces it. While an edit puts
    // the old seed back at once, a failed read of the controls leaves the text for correction.
    QCOMPARE(f.edit("IDC_SEED")->selectedText(), QString("12a"));
    // A failed read leaves the member at its last good value.
    QCOMPARE(dlg.m_dwSeed, 0x01020304u);

    f.edit("IDC_SEED")->setText("77");
    QTest::mouseClick(f.button("Exit"), Qt::LeftButton);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
}

void TestDialog::browse()
{
    DialogFixture f;
    f.rememberSave();
    CReseedDlg& dlg = f.open();
    // Drawing a seed sets the flag and the status apart from their state after loading. A
    // cancelled Browse that reloaded the file by mistake would reset both and be noticed.
    QTest::mouseClick(f.button("Randomize"), Qt::LeftButton);

    // Cancelled: nothing changes, not even the flag.
    QTest::mouseClick(f.button("Browse"), Qt::LeftButton);
    QCOMPARE(dlg.m_strPath, f.savePath());
    QCOMPARE(f.status(), kNotSaved);
    QCOMPARE(dlg.m_bModified, 1);

    // A file that does not exist is shown, and found invalid.
    f.prompts.choices.push_back(f.savePath("missing.sav"));
    // Choosing a file loads it straight away and drops the drawn seed, as Reload does. Name and
    // seed are emptied, so nothing of the previous save stays beside the new path.
    QTest::mouseClick(f.button("Browse"), Qt::LeftButton);
    QCOMPARE(f.edit("IDC_PATH")->text(), f.savePath("missing.sav"));
    QCOMPARE(f.edit("IDC_SEED")->text(), QString("0"));
    QCOMPARE(f.edit("IDC_NAME")->text(), QString());
    QCOMPARE(f.status(), kInvalid);
    QCOMPARE(dlg.m_bModified, 0);

    f.prompts.choices.push_back(f.savePath());
    QTest::mouseClick(f.button("Browse"), Qt::LeftButton);
    QCOMPARE(f.edit("IDC_NAME")->text(), QString("Bob"));
    QCOMPARE(f.status(), kCanBeReset);
    // The cancelled chooser counts too: one cancelled and two with an answer.
    QCOMPARE(f.prompts.choosers, 3);
}

// The 2000 bytes on disk fit below the limit of 10000, but the marker at 17024 does not, so the
// write fails partway through growing the file. The old content must survive, and the drawn seed
// must stay marked as unsaved so that Reset can be tried again.
void TestDialog::failedResetIsReportedAndChangesNothing()
{
    DialogFixture f;
    const QByteArray before = MakeSave(2000);  // Reset must grow it past a size limit
    f.rememberSave(before);
    CReseedDlg& dlg = f.open();
    QTest::mouseClick(f.button("Randomize"), Qt::LeftButton);

    {
        // Lifted at the end of the block, before the results are read and compared.
        const FileSizeLimit limit(10000);
        QTest::mouseClick(f.button("Reset"), Qt::LeftButton);
    }

    QCOMPARE(f.prompts.texts(), QStringList{"Disk full while accessing " + f.savePath() + "."});
    QCOMPARE(f.prompts.messages[0].icon, PromptIcon::Critical);
    QCOMPARE(f.prompts.messages[0].caption, DialogFixture::kTitle);
    QCOMPARE(f.status(), kNotSaved);
    QCOMPARE(dlg.m_bModified, 1);
    QCOMPARE(ReadFile(f.savePath()), before);
    QVERIFY(dlg.isVisible());
}

// In each message %1 stands for the save's path and %2 for the value given to the variable. "Not a
// directory" is the system's own text for a path that leads through a plain file.
void TestDialog::stepThatFailedIsNamed_data()
{
    QTest::addColumn<QByteArray>("variable");  // the folder's, moved under a plain file
    QTest::addColumn<QString>("message");
    QTest::newRow("backup") << QByteArray("XDG_DATA_HOME")
                            << "Couldn't make a backup of %1 in %2/lanternmoss/backups (Not a directory). "
                               "The save has not been changed.";
    QTest::newRow("journal") << QByteArray("XDG_STATE_HOME")
                             << "Couldn't record the Reset of %1 in %2/lanternmoss (Not a directory). "
                                "The save has not been changed.";
}

void TestDialog::stepThatFailedIsNamed()
{
    // The backup or journal cannot be made: the message says which, that
    // the save is as it was, and is shown whole, however long the paths.
    QFETCH(QByteArray, variable);
    QFETCH(QString, message);
    DialogFixture f;
    const QByteArray before = MakeSave();
    f.rememberSave(before);
    f.open();
    QTest::mouseClick(f.button("Randomize"), Qt::LeftButton);
    const QString folder = f.dir.filePath(QString(100, 'f') + "/folder");
    // A plain file stands where a parent folder is needed, so nothing can be created below it,
    // whatever rights the user running the test has.
    WriteFile(f.dir.filePath(QString(100, 'f')), "a file");
    const QByteArray saved = qgetenv(variable.constData());
    // Set only after opening and Randomize, so Reset alone meets the bad folder. The dialog must
    // therefore look the variable up at the time of the Reset.
    qputenv(variable.constData(), QFile::encodeName(folder));
    QTest::mouseClick(f.button("Reset"), Qt::LeftButton);
    // Restored before the first comparison: a failing QCOMPARE leaves the function at once, and
    // later tests in this process would inherit the broken folder.
    qputenv(variable.constData(), saved);

    // Passing both values to one arg() call replaces them in a single pass, so a percent sign and
    // digit inside a path is not taken for a placeholder.
    QCOMPARE(f.prompts.texts(), QStringList{message.arg(f.savePath(), folder)});
    QCOMPARE(f.prompts.messages[0].icon, PromptIcon::Critical);
    QCOMPARE(f.prompts.messages[0].caption, DialogFixture::kTitle);
    QCOMPARE(ReadFile(f.savePath()), before);
}

void TestDialog::helpTopic()
{
    DialogFixture f;
    f.rememberSave();
    f.open();
    QTest::keyClick(f.edit("IDC_NAME"), Qt::Key_F1);
    QTest::keyClick(f.edit("IDC_NAME"), Qt::Key_F1, Qt::ShiftModifier);
    QTest::keyClick(f.edit("IDC_NAME"), Qt::Key_F1, Qt::ControlModifier);
    // Three key presses but one topic: F1 together with Shift or Ctrl must not open help a second
    // time.
    QCOMPARE(f.viewer.topics, std::vector<unsigned>{0x20000 + 102});
    QCOMPARE(f.viewer.file, QString("/opt/lanternmoss.HLP"));
}

void TestDialog::layoutFollowsTheControlTable()
{
    DialogFixture f;
    f.rememberSave();
    CReseedDlg& dlg = f.open();
    QCOMPARE(dlg.windowTitle(), QString("Lanternmoss/Reseed Utility"));
    // Equal minimum and maximum sizes make the window fixed, so the positions checked below cannot
    // shift by resizing.
    QCOMPARE(dlg.minimumSize(), dlg.maximumSize());
    // Centred in the work area (allowing for the guessed window frame).
    const QPoint offCentre = dlg.geometry().center() - dlg.screen()->availableGeometry().center();
    QVERIFY2(qAbs(offCentre.x()) <= 20 && qAbs(offCentre.y()) <= 40, qPrintable(QString("%1,%2").arg(offCentre.x()).arg(offCentre.y())));
    QVERIFY(!(dlg.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    // Every size of the icon, also on an unscaled screen: a task switcher shows the large one.
    QCOMPARE(dlg.devicePixelRatioF(), 1.0);
    QCOMPARE(dlg.windowIcon().availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {64, 64}}));

    // Tab order: path, Browse, Reset, seed, Randomize, name, status, Exit, Reload, path.
    const QList<QWidget*> order{f.edit("IDC_PATH"), f.button("Browse"), f.button("Reset"),
                                f.edit("IDC_SEED"), f.button("Randomize"), f.edit("IDC_NAME"),
                                f.edit("IDC_STATUS"), f.button("Exit"), f.button("Reload"),
                                f.edit("IDC_PATH")};
    order.first()->setFocus();
    // Starts at 1 because entry 0 already has the focus. Each Tab goes to the widget reached by
    // the last one, so one wrong step fails right there.
    for (qsizetype i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), order[i]);
    }

    // This is what lets Enter in an edit field run Reload.
    QVERIFY(f.button("Reload")->isDefault());
    QVERIFY(f.edit("IDC_STATUS")->isReadOnly());
    QCOMPARE(f.edit("IDC_NAME")->maxLength(), 14);
    // Rows read top to bottom as the window is drawn.
    QVERIFY(f.edit("IDC_PATH")->y() < f.edit("IDC_SEED")->y());
    QVERIFY(f.edit("IDC_SEED")->y() < f.edit("IDC_NAME")->y());
    QVERIFY(f.edit("IDC_NAME")->y() < f.button("Reset")->y());
    QCOMPARE(f.button("Reset")->y(), f.button("Exit")->y());
    QVERIFY(f.button("Reset")->x() < f.button("Reload")->x());
    QVERIFY(f.button("Reload")->x() < f.button("Exit")->x());
    QVERIFY(f.button("Exit")->y() < f.edit("IDC_STATUS")->y());
    QVERIFY(dlg.rect().contains(f.edit("IDC_STATUS")->geometry()));

    // Nothing cut off or overlapping, whatever the font's proportions.
    const QList<QWidget*> controls = dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* control : controls) {
        QVERIFY(dlg.rect().contains(control->geometry()));
        if (auto* label = qobject_cast<QLabel*>(control))
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                     qPrintable(label->text()));
        // A label may be exactly as wide as its text, but a button must be wider.
        if (auto* button = qobject_cast<QPushButton*>(control))
            QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) < button->width(),
                     qPrintable(button->text()));
        for (QWidget* other : controls) {
            if (other != control && other->isVisible() && control->isVisible())
                QVERIFY(!control->geometry().intersects(other->geometry()));
        }
    }
}

// Three bytes of signature are enough to count as valid, so shorter files are invalid while cut
// ones load with messages about what could not be read. A path that leads nowhere gives no
// message, unlike one that exists but cannot be opened.
void TestDialog::badInput_data()
{
    QTest::addColumn<QString>("kind");         // an OddFile kind, or "bytes" for the file below
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("seed");
    QTest::addColumn<QStringList>("messages");  // at opening
    const QStringList none;
    const QStringList noOpen{"Couldn't open file!"};
    const QStringList shortName{"Couldn't read name!", "Couldn't read seed!"};

    QTest::newRow("empty file") << "bytes" << QByteArray("") << kInvalid << "0" << none;
    QTest::newRow("one byte") << "bytes" << QByteArray("M") << kInvalid << "0" << none;
    QTest::newRow("two bytes") << "bytes" << QByteArray("MS") << kInvalid << "0" << none;
    QTest::newRow("signature only") << "bytes" << QByteArray("MSD") << kCanBeReset << "0" << shortName;
    // Ends seven bytes into the name at 1383, well before the seed at 1600, so both reads fail.
    QTest::newRow("ends inside the name") << "bytes" << MakeSave(1390) << kCanBeReset << "0" << shortName;
    // Only the two low bytes of the seed are left, 04 and 03. With the missing ones taken as zero
    // this gives 3 * 256 + 4 = 772, shown along with the message.
    QTest::newRow("ends inside the seed") << "bytes" << MakeSave(1602) << kCanBeReset << "772"
                                          << QStringList{"Couldn't read seed!"};
    QTest::newRow("folder") << "folder" << QByteArray() << kInvalid << "0" << noOpen;
    QTest::newRow("fifo") << "fifo" << QByteArray() << kInvalid << "0" << noOpen;
    QTest::newRow("socket") << "socket" << QByteArray() << kInvalid << "0" << noOpen;
    QTest::newRow("dangling symlink") << "dangling" << QByteArray() << kInvalid << "0" << none;
    QTest::newRow("locked by another process") << "locked" << QByteArray() << kInvalid << "0" << noOpen;
    QTest::newRow("open in another process") << "held" << QByteArray() << kInvalid << "0" << noOpen;
}

void TestDialog::badInput()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, file);
    QFETCH(QString, status);
    QFETCH(QString, seed);
    QFETCH(QStringList, messages);
    DialogFixture f;
    // Lives until the end of the test, since the odd file must still be there when Reset is
    // clicked. The "bytes" rows make their own file and do not use this one's path.
    const OddFile odd(f.dir.path(), kind == "bytes" ? "missing" : kind);
    const QString path = kind == "bytes" ? f.savePath() : odd.path();
    if (kind == "bytes")
        WriteFile(path, file);
    const bool regular = QFileInfo(path).isFile();  // never read a FIFO: it would block
    const QByteArray before = regular ? ReadFile(path) : QByteArray();
    f.settings.WriteSetting("Misc", "DiabloSavedGamePath", path);

    CReseedDlg& dlg = f.open();
    QCOMPARE(f.prompts.texts(), messages);
    QCOMPARE(f.status(), status);
    QCOMPARE(f.edit("IDC_SEED")->text(), seed);

    QTest::mouseClick(f.button("Reset"), Qt::LeftButton);
    // An invalid file must come through Reset unchanged, with the status still saying why nothing
    // was done.
    if (status == kInvalid) {
        QCOMPARE(f.status(), kInvalid);
        QCOMPARE(dlg.m_bModified, 0);
        if (regular)
            QCOMPARE(ReadFile(path), before);
    } else {
        // A short save grows to take the markers; none of its bytes is lost.
        QCOMPARE(f.status(), kHasBeenReset);
        const QByteArray after = ReadFile(path);
        // The last marker takes four bytes at 17024, so a file that was shorter ends at exactly
        // 17028.
        QCOMPARE(after.size(), 17028);
        QCOMPARE(after.left(3), before.left(3));
        // Compares up to the name at 1383, which Reset overwrites. For the file of three bytes the
        // length is 3 - 3 = 0, so two empty arrays are compared instead of reading past the end.
        QCOMPARE(after.mid(3, std::min<qsizetype>(before.size(), 1383) - 3),
                 before.mid(3, std::min<qsizetype>(before.size(), 1383) - 3));
    }
}

// Edit fields have no text of their own to serve as a name, so they need that of their label. Hint
// lines go into the description, joined by a line break where there are two.
void TestDialog::fieldsHaveAccessibleNames_data()
{
    QTest::addColumn<QString>("control");  // a field's id, or a button's text
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");  // the hint lines that explain it
    QTest::newRow("path") << "IDC_PATH" << "Complete File and Path to Game00.Sav" << "";
    QTest::newRow("seed") << "IDC_SEED" << "Random Number Seed for Dungeon Layout"
                          << "(Acceptable values are 0 through 4,294,967,295)\n"
                             "Press 'R' in Diablo to display the current seed.";
    QTest::newRow("name") << "IDC_NAME" << "Character Name" << "";
    QTest::newRow("status") << "IDC_STATUS" << "Status" << "";
    QTest::newRow("Reset") << "Reset" << "Reset" << "Do not reset your character if he is in the dungeon!";
    QTest::newRow("Randomize") << "Randomize" << "Randomize" << "";
}

void TestDialog::fieldsHaveAccessibleNames()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, description);
    DialogFixture f;
    f.rememberSave();
    f.open();
    QWidget* widget = control.startsWith("IDC_") ? static_cast<QWidget*>(f.edit(qPrintable(control)))
                                                 : f.button(control);
    // Qt owns the returned interface, so it is not deleted here.
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(field);
    QCOMPARE(field->text(QAccessible::Name), name);
    QCOMPARE(field->text(QAccessible::Description), description);
    if (control == "IDC_STATUS")  // a screen reader can read the status line
        QCOMPARE(field->text(QAccessible::Value), QString("Dungeon can be reset."));
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestDialog)
#include "tst_dialog.moc"

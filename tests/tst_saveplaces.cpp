// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window's side of the save finder and the backups: where the chooser
// opens, what its side bar offers, and the Show Backups command.

#include "dialog_fixture.h"

#include "backups/save_backup.h"
#include "fileio/exclusive_file.h"
#include "ui/backups_dlg.h"
#include "ui/save_search.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QTreeWidget>
#include <QDir>
#include <QFileDialog>
#include <QListView>
#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSplitter>
#include <QTest>

#include <future>

namespace {

// The wording the window must show when the chosen save has no copies. showBackups compares the
// whole text, so a change of wording in the program has to be made here too.
const QString kNoBackups = "No backups of this save yet.";

// Opens the window menu and picks Show Backups.
void ShowBackups(CReseedDlg& dlg)
{
    // The callback is set up before the event goes out, so it is already waiting when the menu
    // appears. The cast inside is unchecked: the menu has to be the next popup to come up after
    // this call.
    WhenUp([](QWidget* popup) {
        auto* menu = static_cast<QMenu*>(popup);
        for (QAction* item : menu->actions()) {
            // Only the start of the text is matched, so anything after it in the item, such as a
            // shortcut, does not matter. The "&" is part of the text and marks the mnemonic.
            if (item->text().startsWith("Show &Backups"))
                menu->setActiveAction(item);
        }
        // Return triggers whichever action was made active above, the way a keyboard user would
        // pick it.
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // A context menu event carries its position twice, within the widget and on the screen; both
    // name the same point just inside the window's corner.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), dlg.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&dlg, &event);
}

// Runs `act` on the backups window once it is up.
void WhenBackupsUp(std::function<void(CBackupsDlg*)> act, int triesLeft = 300)
{
    // One WhenUp reports one widget. If that is something other than the backups window, such as a
    // menu still up, the helper sets itself up again with one try fewer, at most 300 times. When
    // the tries run out `act` is never called, and the test fails at whatever it then waits for.
    // The lambda is not mutable, so `act` is copied, not moved, into the next round.
    WhenUp([act = std::move(act), triesLeft](QWidget* up) {
        if (auto* backups = qobject_cast<CBackupsDlg*>(up))
            act(backups);
        else if (triesLeft > 0)
            WhenBackupsUp(act, triesLeft - 1);
    });
}

// The text has to match exactly, mnemonic included: "&Restore" finds the button, "Restore" does
// not. Null means no such button; the callers here use the result unchecked, so a renamed button
// has to be renamed in the tests as well.
QPushButton* ButtonOf(QWidget* window, const QString& text)
{
    for (auto* button : window->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Each row of the list: its texts, column by column, joined by " | ".
QStringList Rows(QTreeWidget* list)
{
    QStringList rows;
    // Only top-level items are read, as the list is flat. An empty cell still gets its separator,
    // so a copy that cannot be read ends in "Not a save | ".
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < list->columnCount(); ++column)
            cells << list->topLevelItem(row)->text(column);
        rows << cells.join(" | ");
    }
    return rows;
}

// A save with its own name and seed.
QByteArray SaveOf(const QByteArray& name, quint32 seed, qsizetype length = 20000)
{
    QByteArray bytes = MakeSave(length);
    // Fourteen bytes are replaced by fourteen, the name padded with zeros, so nothing after it
    // moves. leftJustified does not shorten, so a name over 14 bytes would push the seed away from
    // its offset.
    bytes.replace(1383, 14, name.leftJustified(14, '\0'));
    // The seed goes in lowest byte first: 12345 is 0x3039, stored as 39 30 00 00. It takes up
    // bytes 1600 to 1603, so `length` must be at least 1604.
    for (int i = 0; i < 4; ++i)
        bytes[1600 + i] = char(seed >> (8 * i));
    return bytes;
}

// Makes the save's next backup hold `bytes`, made at `when`; returns its path.
QString MakeCopy(const QString& save, const QByteArray& bytes, const QDateTime& when)
{
    // The copies of a save are kept under a folder derived from its path, so a copy with other
    // contents has to be made from that very path. The save therefore holds `bytes` for a moment
    // and gets its own contents back at the end, leaving the caller's save as it was.
    const QByteArray saved = ReadFile(save);
    WriteFile(save, bytes);
    auto file = savefile::ExclusiveFile::Open(QFile::encodeName(save).toStdString());
    // QVERIFY cannot be used here, since it returns without a value and this function has to
    // return one; qFatal ends the whole run instead.
    if (!file)
        qFatal("cannot open the save");
    // The time is passed in rather than taken from the clock, so a test can make copies days apart
    // without waiting. It is cut to whole seconds.
    const std::string copy = savefile::BackUp(*file, savefile::BackupsFolder(), when.toSecsSinceEpoch());
    // The exclusive hold ends before the old contents are written back through a second handle.
    file->Close();
    WriteFile(save, saved);
    return QString::fromStdString(copy);
}

QString Made(const QDateTime& when)
{
    // The time is rebuilt without its milliseconds, as MakeCopy hands over whole seconds. The text
    // follows the default locale, so the expected rows fit whatever locale the tests run in.
    return QLocale().toString(QDateTime(when.date(), QTime(when.time().hour(), when.time().minute(), when.time().second())),
                              QLocale::ShortFormat);
}

finder::FoundSave Found(const QString& folder, const QString& label)
{
    // The folder is only text here and need not exist, which is enough where the fixture records
    // the chooser's places instead of showing a real chooser. FoundIn is the variant with a folder
    // on disk.
    return {QFile::encodeName(folder + "/Game00.sav").toStdString(), label.toStdString(), 0};
}

QStringList Labels(const QList<ChooserPlace>& places)
{
    // Putting label and folder in one string lets a single comparison check both, and the order of
    // the places too.
    QStringList labels;
    for (const ChooserPlace& place : places)
        labels << place.label + " @ " + place.folder;
    return labels;
}

}  // namespace

namespace {

QStringList SidebarTexts(QFileDialog* chooser)
{
    QStringList texts;
    // "sidebar" is the object name Qt gives the list in its own dialog. Where there is none, the
    // loop's condition fails at once and the result is empty.
    auto* sidebar = chooser->findChild<QListView*>("sidebar");
    for (int row = 0; sidebar && row < sidebar->model()->rowCount(); ++row)
        texts << sidebar->model()->index(row, 0).data().toString();
    return texts;
}

// The side bar's entries that are cut short, and whether the side bar
// keeps to a third of the chooser.
QStringList CutLabels(QFileDialog* chooser)
{
    QStringList cut;
    auto* sidebar = chooser->findChild<QListView*>("sidebar");
    for (int row = 0; row < sidebar->model()->rowCount(); ++row) {
        const QModelIndex entry = sidebar->model()->index(row, 0);
        // An entry counts as cut when the width it asks for exceeds the visible part of the list:
        // 210 pixels in a viewport of 180 is cut, 180 in 180 is whole. Unlike SidebarTexts, this
        // needs the side bar to exist.
        if (sidebar->sizeHintForIndex(entry).width() > sidebar->viewport()->width())
            cut << entry.data().toString();
    }
    return cut;
}

// Qt's dialog keeps its side bar's width between runs, in the test's own
// configuration folder.
void ForgetChooserState()
{
    // Has to be called before the chooser is made, because the dialog reads the kept width while
    // it is being built. A file that is not there is no error; the result of the removal is
    // ignored.
    QFile::remove(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/QtProject.conf");
}

finder::FoundSave FoundIn(const QTemporaryDir& dir, const QString& folder, const QString& label)
{
    // The folder is made so that the real chooser can show it, but no Game00.sav is written into
    // it; the tests that use this only look at the side bar.
    QDir().mkpath(dir.filePath(folder));
    return {QFile::encodeName(dir.filePath(folder + "/Game00.sav")).toStdString(), label.toStdString(), 0};
}

}  // namespace

// Qt Test runs the private slots one by one, and a slot ending in _data fills the table for the
// slot of the same name. The class has no fields: each test builds its own fixture or folder. What
// lies on disk can outlast a test, such as the chooser's kept state, so tests that measure widths
// call ForgetChooserState first.
class TestSavePlaces : public QObject {
    Q_OBJECT

private slots:
    void chooserStart_data();
    void chooserStart();
    void sidebarLabelsTheSaveFolders();
    void chooserFileTypes();
    void chooserDetailColumnsWhole();
    void sidebarTakesSavesFoundLater();
    void sidebarWidthHasACap();
    void chooserNeverWaitsForTheLook();
    void showBackups_data();
    void showBackups();
    void backupsShownOnOpen();
    void backupsByCtrlB();
    void backupsWindowNamesTheSave();
    void backupsListed();
    void restoreFromTheWindow_data();
    void restoreFromTheWindow();
    void failedBackupChangesNothing();
};

void TestSavePlaces::chooserStart_data()
{
    // The names and types of the columns must match the QFETCH lines of chooserStart.
    QTest::addColumn<QString>("remembered");  // "none", "here" or "gone"
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("start");  // "home", "here" or "newest"
    // The rows spell out one order of preference: the folder of the remembered path if it is
    // there, then the first of the found saves, then the home folder.
    QTest::newRow("first use, nothing found") << "none" << false << "home";
    QTest::newRow("first use, saves found") << "none" << true << "newest";
    QTest::newRow("Browse, the path's folder there") << "here" << true << "here";
    QTest::newRow("Browse, the path's folder gone") << "gone" << true << "newest";
    QTest::newRow("Browse, folder gone, nothing found") << "gone" << false << "home";
}

void TestSavePlaces::chooserStart()
{
    QFETCH(QString, remembered);
    QFETCH(bool, found);
    QFETCH(QString, start);
    DialogFixture f;
    // "here" remembers a save that exists in the fixture's folder. "gone" writes the setting
    // directly, with a path whose folder is never made.
    if (remembered == "here")
        f.rememberSave();
    else if (remembered == "gone")
        f.settings.WriteSetting("Misc", "DiabloSavedGamePath", f.savePath("gone/Game00.sav"));
    // The first entry stands for the newest save: the "newest" rows expect its folder as the
    // start, not the second one's.
    if (found)
        f.found = {Found("/games/steam/2000/Save", "Steam 2000: Diablo"), Found("/games/wine/Save", "Wine .wine: Diablo")};

    f.open();
    // With nothing remembered, opening the window is enough to bring up the chooser, so the single
    // run counted below comes from f.open(). With a remembered path it takes a click on Browse.
    if (remembered != "none") {
        QCOMPARE(f.finderRuns.load(), 0);  // an ordinary start never looks
        QTest::mouseClick(f.button("Browse"), Qt::LeftButton);
    }
    QCOMPARE(f.finderRuns.load(), 1);
    QCOMPARE(f.prompts.chooserPlaces.size(), 1u);
    const ChooserPlaces& places = f.prompts.chooserPlaces.front();
    const QString expected = start == "home" ? QDir::homePath() : start == "here" ? f.dir.path() : "/games/steam/2000/Save";
    QCOMPARE(places.startFolder, expected);
    // The found folders are offered in the order they were found, whichever folder the chooser
    // starts in.
    QCOMPARE(Labels(places.saveFolders),
             found ? QStringList({"Steam 2000: Diablo @ /games/steam/2000/Save", "Wine .wine: Diablo @ /games/wine/Save"})
                   : QStringList());
}

void TestSavePlaces::sidebarLabelsTheSaveFolders()
{
    // The real chooser: it opens at the start folder, and its side bar
    // names both "Save" folders by their labels, also once it has looked
    // at them on disk.
    QTemporaryDir dir;
    // Both folders are called "Save" on disk, so without labels the side bar would show two
    // entries that cannot be told apart.
    QVERIFY(QDir().mkpath(dir.filePath("a/Save")) && QDir().mkpath(dir.filePath("b/Save")));
    const QString a = dir.filePath("a/Save");
    const QString b = dir.filePath("b/Save");
    WidgetPrompts prompts;
    QString startedIn;
    QStringList shown;
    QStringList shownLater;
    WhenUp([&](QWidget* up) {
        auto* chooser = qobject_cast<QFileDialog*>(up);
        QVERIFY(chooser);
        startedIn = chooser->directory().absolutePath();
        QVERIFY(chooser->findChild<QListView*>("sidebar"));
        shown = SidebarTexts(chooser);
        // The chooser reads folders in the background, and this wait keeps the event loop running
        // so that the results arrive. A label replaced by the folder's own name at that point
        // would make shownLater differ from shown.
        QTest::qWait(300);
        shownLater = SidebarTexts(chooser);
        chooser->reject();
    });
    QCOMPARE(prompts.ChooseSaveFile(nullptr, {a, {{a, "Wine .wine: A"}, {b, "Steam 2000: B"}}}), std::nullopt);
    QCOMPARE(startedIn, a);
    QVERIFY2(shown.contains("Wine .wine: A") && shown.contains("Steam 2000: B"), qPrintable(shown.join('|')));
    // QStringList::contains compares whole entries, so this fails only for an entry that is
    // exactly "Save", not for a label with that word in it.
    QVERIFY2(!shown.contains("Save"), qPrintable(shown.join('|')));
    QCOMPARE(shownLater, shown);

    // The next opening without found folders shows none of them: the side
    // bar Qt keeps between openings holds only the user's own places.
    WhenUp([&](QWidget* up) {
        auto* chooser = qobject_cast<QFileDialog*>(up);
        QVERIFY(chooser);
        shown.clear();
        // Compared by path, not by text, so a folder left over under any label would still be
        // noticed.
        for (const QUrl& url : chooser->sidebarUrls())
            shown << url.toLocalFile();
        chooser->reject();
    });
    // A new WidgetPrompts is used, so anything carried over would have to come from what Qt keeps
    // between dialogs, not from the object of the first opening.
    QCOMPARE(WidgetPrompts().ChooseSaveFile(nullptr, {a, {}}), std::nullopt);
    QVERIFY2(!shown.contains(a) && !shown.contains(b), qPrintable(shown.join('|')));
}

void TestSavePlaces::chooserFileTypes()
{
    // The types as written, in that order, each showing what it should.
    QTemporaryDir dir;
    WriteFile(dir.filePath("Game00.sav"), MakeSave());
    WriteFile(dir.filePath("notes.txt"), "x");
    WriteFile(dir.filePath("README"), "x");
    QStringList types;
    QList<QStringList> shown;
    WhenUp([&](QWidget* up) {
        auto* chooser = qobject_cast<QFileDialog*>(up);
        QVERIFY(chooser);
        // A failing QVERIFY returns from this lambda only, not from the test. The guard closes the
        // chooser on every way out; otherwise ChooseSaveFile would go on waiting for an answer.
        const auto close = qScopeGuard([chooser] { chooser->reject(); });
        auto* combo = chooser->findChild<QComboBox*>("fileTypeCombo");
        QVERIFY(combo);
        auto* list = chooser->findChild<QListView*>("listView");
        QVERIFY(list);
        for (int type = 0; type < combo->count(); ++type) {
            types << combo->itemText(type);
            // The filter is chosen through the dialog's own list of filters, by the same index as
            // the combo box entry whose text was just taken.
            chooser->selectNameFilter(chooser->nameFilters().at(type));
            QStringList names;
            // The list is refilled in the background after a change of filter, so it is read again
            // on each try until the count fits: one file for the first type, all three for the
            // other. `names` is set anew each time and ends up holding the list that fitted.
            QTRY_VERIFY((names = [&] {
                QStringList now;
                for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
                    now << list->model()->index(row, 0, list->rootIndex()).data().toString();
                // Sorted, so the order of the view does not matter. The sort goes by character
                // code, which puts "README" before "notes.txt" in the expected list.
                now.sort();
                return now;
            }()).size() == (type == 0 ? 1 : 3));
            shown << names;
        }
    });
    QCOMPARE(WidgetPrompts().ChooseSaveFile(nullptr, {dir.path(), {}}), std::nullopt);
    QCOMPARE(types, QStringList({"SAV *.sav", "All Files *.*"}));
    // README is there to show that "All Files *.*" also takes in a name without a dot.
    QCOMPARE(shown, (QList<QStringList>{{"Game00.sav"}, {"Game00.sav", "README", "notes.txt"}}));
}

void TestSavePlaces::chooserDetailColumnsWhole()
{
    // In the detail view, a save's type is "Diablo save", and size, type and
    // date show whole, side by side, at the chooser's first width.
    ForgetChooserState();
    QTemporaryDir dir;
    WriteFile(dir.filePath("Game00.sav"), MakeSave());
    WriteFile(dir.filePath("notes.txt"), "x");
    QString saveType;
    QString cut;
    WhenUp([&](QWidget* up) {
        auto* chooser = qobject_cast<QFileDialog*>(up);
        QVERIFY(chooser);
        const auto close = qScopeGuard([chooser] { chooser->reject(); });
        chooser->setViewMode(QFileDialog::Detail);
        // The second filter shows every file, so both files are listed and their columns are
        // measured together.
        chooser->selectNameFilter(chooser->nameFilters().at(1));
        auto* tree = chooser->findChild<QTreeView*>("treeView");
        QVERIFY(tree);
        QTRY_COMPARE(tree->model()->rowCount(tree->rootIndex()), 2);
        for (int row = 0; row < 2; ++row) {
            const QModelIndex name = tree->model()->index(row, 0, tree->rootIndex());
            // The row is found by its name, not its position, as the order of the view is not
            // fixed here. The type in column 2 may be filled in after the row appears, hence the
            // wait.
            if (name.data().toString() == "Game00.sav")
                QTRY_VERIFY(!(saveType = name.siblingAtColumn(2).data().toString()).isEmpty());
        }
        // Lets pending layout and resize events run, so that the widths below are the ones a user
        // would see.
        QCoreApplication::processEvents();
        const QHeaderView* header = tree->header();
        for (int column = 0; column < header->count(); ++column) {
            // The cast is needed because sizeHintForColumn is public in QAbstractItemView but
            // protected in QTreeView. Each narrow column adds its numbers to `cut`, for example "
            // column 1: 60 < 72", so a failure shows by how much.
            if (header->sectionSize(column) < static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(column))
                cut += QString(" column %1: %2 < %3").arg(column).arg(header->sectionSize(column)).arg(static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(column));
        }
        // Each column may be wide enough and the row still not fit; then the last ones could only
        // be reached by scrolling.
        if (header->length() > tree->viewport()->width())
            cut += QString(" all: %1 > %2").arg(header->length()).arg(tree->viewport()->width());
    });
    QCOMPARE(WidgetPrompts().ChooseSaveFile(nullptr, {dir.path(), {}}), std::nullopt);
    QCOMPARE(saveType, QString("Diablo save"));
    QVERIFY2(cut.isEmpty(), qPrintable(cut));
}

void TestSavePlaces::sidebarTakesSavesFoundLater()
{
    // The look reports one save before the chooser opens and one after: the
    // second joins the open chooser's side bar, and both labels show whole
    // (the first is wider than a third of the chooser as Qt makes it).
    ForgetChooserState();
    QTemporaryDir dir;
    const QString first = "Diablo \u2014 Steam Diablo + Hellfire";
    const QString later = "Hellfire \u2014 Lutris hellfire (2)";
    const finder::FoundSave firstSave = FoundIn(dir, "a/Save", first);
    const finder::FoundSave laterSave = FoundIn(dir, "b/Save", later);
    // The two promises fix the order between the look and the test: firstReported holds the test
    // back until the first save is in, chooserUp holds the look back until the chooser is open.
    std::promise<void> firstReported;
    std::promise<void> chooserUp;
    // A shared future can be copied where a plain one can only be moved, so the lambda that
    // captures it stays copyable.
    auto chooserIsUp = chooserUp.get_future().share();
    SaveSearch search([&, chooserIsUp](const auto& found, const std::atomic<bool>&) {
        found(firstSave);
        firstReported.set_value();
        // The wait is bounded, so if the chooser never comes up the look still ends after 30
        // seconds, without reporting the second save.
        if (chooserIsUp.wait_for(std::chrono::seconds(30)) == std::future_status::ready)
            found(laterSave);
    });
    firstReported.get_future().wait();
    // No waiting time is needed, since the first save was reported before firstReported was set.
    ChooserPlaces places = PlacesForChooser({}, search.FirstSaves(std::chrono::milliseconds(0)));
    // Only a pointer is stored, so `search` has to live until the chooser has closed.
    places.later = &search;
    QCOMPARE(places.saveFolders.size(), 1);

    QStringList shownFirst;
    QStringList shownLater;
    QStringList cut;
    WhenUp([&](QWidget* up) {
        auto* chooser = qobject_cast<QFileDialog*>(up);
        QVERIFY(chooser);
        const auto close = qScopeGuard([chooser] { chooser->reject(); });
        // Read before chooserUp is set, while the second save cannot have been reported yet.
        shownFirst = SidebarTexts(chooser);
        chooserUp.set_value();
        QTRY_VERIFY(SidebarTexts(chooser).contains(later));
        shownLater = SidebarTexts(chooser);
        // Measured only after the second label has joined, so the side bar must have room for
        // both.
        cut = CutLabels(chooser);
    });
    WidgetPrompts prompts;
    QCOMPARE(prompts.ChooseSaveFile(nullptr, places), std::nullopt);
    QVERIFY2(shownFirst.contains(first) && !shownFirst.contains(later), qPrintable(shownFirst.join('|')));
    QVERIFY2(shownLater.contains(first) && shownLater.contains(later), qPrintable(shownLater.join('|')));
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join('|')));
}

void TestSavePlaces::sidebarWidthHasACap()
{
    ForgetChooserState();
    QTemporaryDir dir;
    // Two hundred letters are far wider than any third of the chooser, so the cap is what decides
    // the width.
    const QString label = "Diablo \u2014 Steam " + QString(200, 'x');
    int sidebarWidth = 0;
    int chooserWidth = 0;
    WhenUp([&](QWidget* up) {
        auto* chooser = qobject_cast<QFileDialog*>(up);
        QVERIFY(chooser);
        QVERIFY(SidebarTexts(chooser).contains(label));
        // The widths are taken while the chooser is still up, as it is closed right after.
        sidebarWidth = chooser->findChild<QListView*>("sidebar")->width();
        chooserWidth = chooser->width();
        chooser->reject();
    });
    const ChooserPlaces places = PlacesForChooser({}, {FoundIn(dir, "a/Save", label)});
    QCOMPARE(WidgetPrompts().ChooseSaveFile(nullptr, places), std::nullopt);
    // The lower bound shows that the side bar did grow up to its cap and did not just stay narrow.
    // For a chooser 900 pixels wide, 292 to 300 pass.
    QVERIFY2(sidebarWidth <= chooserWidth / 3 && sidebarWidth >= chooserWidth / 3 - 8,
             qPrintable(QString("%1 of %2").arg(sidebarWidth).arg(chooserWidth)));
}

void TestSavePlaces::chooserNeverWaitsForTheLook()
{
    // A look stuck in a file system: the chooser opens all the same, and the
    // look is told to stop once the chooser is closed.
    DialogFixture f;
    f.rememberSave();
    std::promise<void> release;
    auto released = release.get_future().share();
    std::promise<bool> stoppedAtEnd;
    auto stopped = stoppedAtEnd.get_future();
    std::atomic<bool> ended = false;
    // The look ignores `stop` while it waits, as a call stuck in a file system would. `released`
    // is captured by value, the rest by reference, so those locals must outlive the look.
    f.look = [&, released](const auto&, const std::atomic<bool>& stop) {
        released.wait_for(std::chrono::seconds(30));
        ended = true;
        stoppedAtEnd.set_value(stop.load());  // the last this look touches of the test's
    };
    // How long the window may wait for the look before it opens the chooser; kept short, as this
    // look does not answer in that time.
    f.findSavesWait = std::chrono::milliseconds(100);
    f.open();
    QTest::mouseClick(f.button("Browse"), Qt::LeftButton);
    QCOMPARE(f.prompts.choosers, 1);
    QVERIFY(f.prompts.chooserPlaces.front().saveFolders.isEmpty());
    // The chooser has been shown and counted by now while the look is still stuck, which proves
    // that nobody waited for it to finish.
    QVERIFY(!ended);
    release.set_value();
    // get() blocks until the look has ended, then gives the value of `stop` it saw. It also keeps
    // the test's locals in place until the look is done with them.
    QVERIFY(stopped.get());
}

void TestSavePlaces::backupsShownOnOpen()
{
    // As the menu's "Show Backups" action starts the program: the list comes
    // up over the window once it is shown, on the remembered save.
    DialogFixture f;
    const QString save = f.rememberSave();
    // Without a copy the command would answer with a message and no backups window would come up.
    MakeCopy(save, MakeSave(), QDateTime::currentDateTime());
    QString title;
    QWidget* owner = nullptr;
    WhenBackupsUp([&](CBackupsDlg* backups) {
        title = backups->windowTitle();
        owner = backups->parentWidget();
        QTest::keyClick(backups, Qt::Key_Escape);
    });
    // Built by hand instead of with f.open(), because ShowBackupsOnOpen is called before the
    // window is shown.
    f.dialog = std::make_unique<CReseedDlg>(f.services());
    f.dialog->ShowBackupsOnOpen();
    f.dialog->show();
    QTRY_COMPARE(title, "Backups of Game00.sav");
    QCOMPARE(owner, f.dialog.get());
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

void TestSavePlaces::showBackups_data()
{
    QTest::addColumn<QString>("situation");
    // Only "none" skips the Reset. "no path" does have a copy, so its message shows that an empty
    // path is reported even where backups exist.
    QTest::newRow("none yet") << "none";
    QTest::newRow("after a Reset") << "reset";
    QTest::newRow("no file manager") << "no file manager";
    QTest::newRow("no path") << "no path";
}

void TestSavePlaces::showBackups()
{
    QFETCH(QString, situation);
    DialogFixture f;
    f.rememberSave();
    CReseedDlg& dlg = f.open();
    // Reset makes a backup before it changes the save. That is where the one copy counted at the
    // end comes from.
    if (situation != "none") {
        QTest::mouseClick(f.button("Reset"), Qt::LeftButton);
        QCOMPARE(f.status(), "Dungeon has been reset.");
    }
    // Emptied only after the Reset, which still needs the path.
    if (situation == "no path") {
        f.edit("IDC_PATH")->selectAll();
        QTest::keyClick(f.edit("IDC_PATH"), Qt::Key_Delete);
    }
    f.fileManagerWorks = situation != "no file manager";
    f.prompts.messages.clear();

    // Through the window menu's item; Open Folder in the backups window,
    // then Esc closes it.
    const bool copies = situation == "reset" || situation == "no file manager";
    QString title;
    QWidget* backupsWindow = nullptr;
    // The callback is set up only where the backups window is expected; in the other situations a
    // message appears in its place.
    if (copies) {
        WhenBackupsUp([&](CBackupsDlg* backups) {
            title = backups->windowTitle();
            backupsWindow = backups;
            QTest::mouseClick(ButtonOf(backups, "Open &Folder"), Qt::LeftButton);
            QTest::keyClick(backups, Qt::Key_Escape);
        });
    }
    ShowBackups(dlg);
    // Each situation ends in a message or a folder shown, so waiting for either one covers them
    // all.
    QTRY_VERIFY(!f.prompts.messages.empty() || !f.foldersShown.empty());

    const QString folder = QString::fromStdString(savefile::BackupsFolder() + "/"
                                                  + savefile::BackupFolderName(f.savePath().toStdString()));
    if (!copies) {
        QCOMPARE(f.prompts.texts(), QStringList{situation == "no path" ? "Choose a save first." : kNoBackups});
        QCOMPARE(f.prompts.messages[0].caption, DialogFixture::kTitle);
        QCOMPARE(f.prompts.messages[0].icon, PromptIcon::None);
        QVERIFY(f.foldersShown.empty());
        QVERIFY(!QApplication::activeModalWidget());
        return;
    }
    QCOMPARE(title, "Backups of Game00.sav");
    QVERIFY(!QApplication::activeModalWidget());
    // The folder is recorded even when the file manager fails; the attempt is the same, and only
    // the message afterwards differs.
    QCOMPARE(f.foldersShown, std::vector<QString>{folder});
    QVERIFY(QDir(folder).entryList({"*.sav"}, QDir::Files).size() == 1);
    if (situation == "reset") {
        QCOMPARE(f.prompts.texts(), QStringList());
    } else {
        QCOMPARE(f.prompts.texts(), QStringList{"The backups of this save are in " + folder + "."});
        // The pointer is only compared, never followed, as the window has been closed by now.
        QCOMPARE(f.prompts.messages[0].parent, backupsWindow);
    }
    QDir(folder).removeRecursively();
}

void TestSavePlaces::backupsByCtrlB()
{
    // From any field of the main window.
    DialogFixture f;
    f.rememberSave();
    f.open();
    // Makes the copy that the backups window needs in order to come up.
    QTest::mouseClick(f.button("Reset"), Qt::LeftButton);
    QString title;
    WhenBackupsUp([&](CBackupsDlg* backups) {
        title = backups->windowTitle();
        backups->reject();
    });
    QApplication::setActiveWindow(f.dialog.get());  // the offscreen platform does not give it back
    QTest::keyClick(f.edit("IDC_NAME"), Qt::Key_B, Qt::ControlModifier);
    QTRY_COMPARE(title, "Backups of Game00.sav");
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

void TestSavePlaces::backupsWindowNamesTheSave()
{
    // Above the list, the save's full path, cut in its middle where it is
    // too long, and the label of the save the look finds there.
    DialogFixture f;
    // Two folder names of 60 letters each make the path too long for the line, whatever the
    // temporary folder is called.
    const QString folder = f.dir.filePath(QString(60, 'd') + "/" + QString(60, 'e') + "/Save");
    QVERIFY(QDir().mkpath(folder));
    const QString save = folder + "/Game00.sav";
    WriteFile(save, MakeSave());
    f.settings.RememberSavePath(save);
    MakeCopy(save, MakeSave(), QDateTime::currentDateTime());
    f.found = {{QFile::encodeName(save).toStdString(), "Diablo \u2014 Steam 2000", 0}};
    CReseedDlg& dlg = f.open();
    QString shown;
    QString whole;
    WhenBackupsUp([&](CBackupsDlg* backups) {
        auto* line = backups->findChild<QLabel*>("IDC_SAVE_PATH");
        QVERIFY(line);
        // The label is awaited because it depends on the look's answer, which may come after the
        // window is up.
        QTRY_VERIFY(line->text().endsWith("(Diablo \u2014 Steam 2000)"));
        shown = line->text();
        // The accessible name keeps the path uncut, so a screen reader gets what the shortened
        // line leaves out.
        whole = line->accessibleName();
        backups->reject();
    });
    ShowBackups(dlg);
    QTRY_VERIFY(!whole.isEmpty());
    QCOMPARE(whole, save + " (Diablo \u2014 Steam 2000)");
    // 0x2026 is the ellipsis that stands for the removed middle. Both ends have to survive: the
    // root at the front, the file name and label at the back.
    QVERIFY2(shown.startsWith("/") && shown.contains(QChar(0x2026))
                 && shown.endsWith("/Game00.sav (Diablo \u2014 Steam 2000)"),
             qPrintable(shown));
}

void TestSavePlaces::backupsListed()
{
    // Newest first, each with when it was made and the name and seed it
    // holds, read as the window reads a save; a copy that is not a save
    // says so. A screen reader names the list and each column. The newest
    // is selected, and Restore is enabled while a copy is.
    DialogFixture f;
    f.rememberSave();
    const QDateTime day(QDate(2026, 12, 1), QTime(9, 5, 7));
    MakeCopy(f.savePath(), SaveOf("Warrior", 12345), day);
    MakeCopy(f.savePath(), "scribbles", day.addSecs(60));
    // The largest 32-bit seed, which would show as -1 if it were read as signed, in a save of 1604
    // bytes, the shortest that still holds the seed's last byte.
    MakeCopy(f.savePath(), SaveOf("Sorcerer", 4294967295u, 1604), day.addDays(3));
    CReseedDlg& dlg = f.open();

    QStringList rows;
    QStringList headers;
    bool seedHeaderOverItsNumbers = false;
    QString listName;
    bool selectedAtFirst = false;
    bool restoreWithoutSelection = true;
    bool restoreOnSelection = false;
    WhenBackupsUp([&](CBackupsDlg* backups) {
        auto* list = backups->findChild<QTreeWidget*>();
        rows = Rows(list);
        // An alignment value also carries vertical bits, so the mask keeps only the horizontal
        // part: right plus vertically centred, 0x82, becomes 0x02.
        const auto horizontal = [](int alignment) { return alignment & Qt::AlignHorizontal_Mask; };
        seedHeaderOverItsNumbers = horizontal(list->headerItem()->textAlignment(2)) == Qt::AlignRight
            && horizontal(list->topLevelItem(0)->textAlignment(2)) == Qt::AlignRight;
        // As a screen reader asks for them.
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(list);
        listName = table->text(QAccessible::Name);
        for (int column = 0; column < table->tableInterface()->columnCount(); ++column)
            headers << table->tableInterface()->columnDescription(column);
        // Current and selected are separate states in Qt: the current item has the keyboard focus,
        // the selected one is highlighted. Both have to be the newest row.
        selectedAtFirst = list->currentItem() == list->topLevelItem(0) && list->currentItem()->isSelected();
        // This leaves the current item as it is, so Restore has to follow the selection and not
        // the current item to become disabled.
        list->clearSelection();
        restoreWithoutSelection = ButtonOf(backups, "&Restore")->isEnabled();
        // Row 1 is the copy that is not a save, so Restore is enabled for that one as well.
        list->setCurrentItem(list->topLevelItem(1));
        restoreOnSelection = ButtonOf(backups, "&Restore")->isEnabled();
        QTest::mouseClick(ButtonOf(backups, "&Close"), Qt::LeftButton);
    });
    ShowBackups(dlg);
    QTRY_VERIFY(!rows.isEmpty());

    QCOMPARE(rows, QStringList({Made(day.addDays(3)) + " | Sorcerer | 4294967295",
                                Made(day.addSecs(60)) + " | Not a save | ",
                                Made(day) + " | Warrior | 12345"}));
    QCOMPARE(headers, QStringList({"Made", "Character Name", "Seed"}));
    QVERIFY(seedHeaderOverItsNumbers);
    QCOMPARE(listName, "Backups");
    QVERIFY(selectedAtFirst);  // the newest
    QVERIFY(!restoreWithoutSelection);
    QVERIFY(restoreOnSelection);
    // Listing, selecting and closing must leave the save untouched.
    QCOMPARE(ReadFile(f.savePath()), MakeSave());
}

void TestSavePlaces::restoreFromTheWindow_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("how");  // Restore is asked for by its button, by Enter, or by a double-click
    QTest::newRow("Yes") << "yes" << "button";
    QTest::newRow("Yes, by a double-click") << "yes" << "double-click";
    QTest::newRow("No") << "no" << "button";
    QTest::newRow("No, by Enter") << "no" << "Enter";
    QTest::newRow("the save held by another process") << "held" << "button";
}

void TestSavePlaces::restoreFromTheWindow()
{
    // Asked first, No the default; on Yes the save is the copy, loaded as
    // Reload loads it, and the save it replaced is the newest copy.
    QFETCH(QString, situation);
    QFETCH(QString, how);
    DialogFixture f;
    f.rememberSave();
    const QDateTime when(QDate(2026, 12, 2), QTime(21, 30, 0));
    const QByteArray copy = SaveOf("Rogue", 777, 3000);
    MakeCopy(f.savePath(), copy, when);
    CReseedDlg& dlg = f.open();
    // Declared outside the `if`, so the hold lasts through the whole attempt. It starts after
    // f.open(), which has to read the save first.
    std::unique_ptr<FileHolder> holder;
    if (situation == "held")
        holder = std::make_unique<FileHolder>(f.savePath(), FileHolder::Mode::Open);
    // "held" answers Yes too, so there it is the file that stops the restore and not the user.
    f.prompts.answers = {situation != "no"};

    bool stillUp = false;
    QWidget* backupsWindow = nullptr;
    WhenBackupsUp([&](CBackupsDlg* backups) {
        backupsWindow = backups;
        auto* list = backups->findChild<QTreeWidget*>();
        list->setCurrentItem(list->topLevelItem(0));
        if (how == "Enter") {
            QTest::keyClick(list, Qt::Key_Return);
        } else if (how == "double-click") {
            // visualItemRect counts from the viewport's corner, so the clicks go to the viewport
            // and not to the list around it.
            const QPoint row = list->visualItemRect(list->topLevelItem(0)).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);  // a double-click's first press
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row);
        } else {
            QTest::mouseClick(ButtonOf(backups, "&Restore"), Qt::LeftButton);
        }
        // Read inside the callback, while the pointer is still good. A restore that worked closes
        // the window by itself; after No or a failure it stays up and is closed here.
        stillUp = backups->isVisible();
        if (stillUp)
            backups->reject();
    });
    ShowBackups(dlg);
    QTRY_COMPARE(f.prompts.questions.size(), 1u);
    QTRY_VERIFY(!QApplication::activeModalWidget());

    const PromptRecord& question = f.prompts.questions[0];
    QCOMPARE(question.text, "Replace " + f.savePath() + " with the copy made " + Made(when) + "?");
    QCOMPARE(question.caption, DialogFixture::kTitle);
    QCOMPARE(question.defaultButton, PromptDefault::No);
    QCOMPARE(question.parent, backupsWindow);
    // The hold is released before the save is read back below.
    holder.reset();
    if (situation != "yes") {
        QVERIFY(stillUp);
        QCOMPARE(f.prompts.texts(), situation == "held" ? QStringList{"Couldn't open file!"} : QStringList());
        if (situation == "held")
            QCOMPARE(f.prompts.messages[0].parent, backupsWindow);
        QCOMPARE(ReadFile(f.savePath()), MakeSave());
        QCOMPARE(f.edit("IDC_NAME")->text(), "Bob");
        // Still only the copy made by MakeCopy: a restore that was refused or failed adds no
        // backup of the current save.
        QCOMPARE(savefile::ListBackups(f.savePath().toStdString(), savefile::BackupsFolder()).size(), 1u);
        return;
    }
    QVERIFY(!stillUp);
    QCOMPARE(f.prompts.texts(), QStringList());
    QCOMPARE(ReadFile(f.savePath()), copy);
    QCOMPARE(f.edit("IDC_NAME")->text(), "Rogue");
    QCOMPARE(f.edit("IDC_SEED")->text(), "777");
    QCOMPARE(f.status(), "Restored the copy made " + Made(when) + ".");
    QCOMPARE(dlg.m_bModified, 0);

    // The replaced save heads the list now.
    QStringList rows;
    WhenBackupsUp([&](CBackupsDlg* backups) {
        rows = Rows(backups->findChild<QTreeWidget*>());
        backups->reject();
    });
    ShowBackups(dlg);
    QTRY_COMPARE(rows.size(), 2);
    // The time is left out of the check, as this copy was made just now. 16909060 is 0x01020304,
    // the seed of the save from MakeSave.
    QVERIFY2(rows[0].endsWith(" | Bob | 16909060"), qPrintable(rows[0]));
    QCOMPARE(rows[1], Made(when) + " | Rogue | 777");
}

void TestSavePlaces::failedBackupChangesNothing()
{
    // No backup, no Reset: the report names the backup, and the window still
    // holds the unsaved seed.
    DialogFixture f;
    f.rememberSave();
    CReseedDlg& dlg = f.open();
    // Leaves a changed seed that has not been saved, which the failed Reset must not lose.
    QTest::mouseClick(f.button("Randomize"), Qt::LeftButton);
    const QString seed = f.edit("IDC_SEED")->text();
    WriteFile(f.savePath("data"), "a file where the data folder should be");
    // The data folder now names an ordinary file, so no folder can be made below it and the system
    // answers "Not a directory". Unlike missing permissions, this also fails for a privileged
    // user. It is set only after the window has opened.
    const ScopedEnv data("XDG_DATA_HOME", QFile::encodeName(f.savePath("data")));

    QTest::mouseClick(f.button("Reset"), Qt::LeftButton);
    QCOMPARE(f.prompts.messages.size(), 1u);
    const PromptRecord& report = f.prompts.messages[0];
    QCOMPARE(report.text, "Couldn't make a backup of " + f.savePath() + " in " + f.savePath("data")
                              + "/lanternmoss/backups (Not a directory). The save has not been changed.");
    QCOMPARE(report.caption, DialogFixture::kTitle);
    QCOMPARE(report.icon, PromptIcon::Critical);
    QCOMPARE(f.status(), "Current configuration has not been saved.");
    // Still marked as modified, so the window goes on treating the random seed as unsaved.
    QCOMPARE(dlg.m_bModified, 1);
    QCOMPARE(f.edit("IDC_SEED")->text(), seed);
    QCOMPARE(ReadFile(f.savePath()), MakeSave());
}

QTEST_MAIN(TestSavePlaces)
#include "tst_saveplaces.moc"

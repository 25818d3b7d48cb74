// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window's side of the save finder and the backups: where the chooser
// opens, what its side bar offers, and the Show Backups command.

#include "dialog_fixture.h"

#include "savefile/save_backup.h"

#include <QAbstractItemModel>
#include <QComboBox>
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

const QString kNoBackups = "No backups of this save yet.";

finder::FoundSave Found(const QString& folder, const QString& label)
{
    return {QFile::encodeName(folder + "/Game00.sav").toStdString(), label.toStdString(), 0};
}

QStringList Labels(const QList<ChooserPlace>& places)
{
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
        if (sidebar->sizeHintForIndex(entry).width() > sidebar->viewport()->width())
            cut << entry.data().toString();
    }
    return cut;
}

// Qt's dialog keeps its side bar's width between runs, in the test's own
// configuration folder.
void ForgetChooserState()
{
    QFile::remove(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/QtProject.conf");
}

finder::FoundSave FoundIn(const QTemporaryDir& dir, const QString& folder, const QString& label)
{
    QDir().mkpath(dir.filePath(folder));
    return {QFile::encodeName(dir.filePath(folder + "/Game00.sav")).toStdString(), label.toStdString(), 0};
}

}  // namespace

class TestSavePlaces : public QObject {
    Q_OBJECT

private slots:
    void chooserStart_data();
    void chooserStart();
    void sidebarLabelsTheSaveFolders();
    void chooserFileTypes();
    void sidebarTakesSavesFoundLater();
    void sidebarWidthHasACap();
    void chooserNeverWaitsForTheLook();
    void showBackups_data();
    void showBackups();
    void failedBackupChangesNothing();
};

void TestSavePlaces::chooserStart_data()
{
    QTest::addColumn<QString>("remembered");  // "none", "here" or "gone"
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("start");  // "home", "here" or "newest"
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
    if (remembered == "here")
        f.rememberSave();
    else if (remembered == "gone")
        f.settings.WriteSetting("Misc", "DiabloSavedGamePath", f.savePath("gone/Game00.sav"));
    if (found)
        f.found = {Found("/games/steam/2000/Save", "Steam 2000: Diablo"), Found("/games/wine/Save", "Wine .wine: Diablo")};

    f.open();
    if (remembered != "none") {
        QCOMPARE(f.finderRuns.load(), 0);  // an ordinary start never looks
        QTest::mouseClick(f.button("Browse"), Qt::LeftButton);
    }
    QCOMPARE(f.finderRuns.load(), 1);
    QCOMPARE(f.prompts.chooserPlaces.size(), 1u);
    const ChooserPlaces& places = f.prompts.chooserPlaces.front();
    const QString expected = start == "home" ? QDir::homePath() : start == "here" ? f.dir.path() : "/games/steam/2000/Save";
    QCOMPARE(places.startFolder, expected);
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
        QTest::qWait(300);
        shownLater = SidebarTexts(chooser);
        chooser->reject();
    });
    QCOMPARE(prompts.ChooseSaveFile(nullptr, {a, {{a, "Wine .wine: A"}, {b, "Steam 2000: B"}}}), std::nullopt);
    QCOMPARE(startedIn, a);
    QVERIFY2(shown.contains("Wine .wine: A") && shown.contains("Steam 2000: B"), qPrintable(shown.join('|')));
    QVERIFY2(!shown.contains("Save"), qPrintable(shown.join('|')));
    QCOMPARE(shownLater, shown);

    // The next opening without found folders shows none of them: the side
    // bar Qt keeps between openings holds only the user's own places.
    WhenUp([&](QWidget* up) {
        auto* chooser = qobject_cast<QFileDialog*>(up);
        QVERIFY(chooser);
        shown.clear();
        for (const QUrl& url : chooser->sidebarUrls())
            shown << url.toLocalFile();
        chooser->reject();
    });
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
        const auto close = qScopeGuard([chooser] { chooser->reject(); });
        auto* combo = chooser->findChild<QComboBox*>("fileTypeCombo");
        QVERIFY(combo);
        auto* list = chooser->findChild<QListView*>("listView");
        QVERIFY(list);
        for (int type = 0; type < combo->count(); ++type) {
            types << combo->itemText(type);
            chooser->selectNameFilter(chooser->nameFilters().at(type));
            QStringList names;
            QTRY_VERIFY((names = [&] {
                QStringList now;
                for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
                    now << list->model()->index(row, 0, list->rootIndex()).data().toString();
                now.sort();
                return now;
            }()).size() == (type == 0 ? 1 : 3));
            shown << names;
        }
    });
    QCOMPARE(WidgetPrompts().ChooseSaveFile(nullptr, {dir.path(), {}}), std::nullopt);
    QCOMPARE(types, QStringList({"SAV *.sav", "All Files *.*"}));
    QCOMPARE(shown, (QList<QStringList>{{"Game00.sav"}, {"Game00.sav", "README", "notes.txt"}}));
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
    std::promise<void> firstReported;
    std::promise<void> chooserUp;
    auto chooserIsUp = chooserUp.get_future().share();
    SaveSearch search([&, chooserIsUp](const auto& found, const std::atomic<bool>&) {
        found(firstSave);
        firstReported.set_value();
        if (chooserIsUp.wait_for(std::chrono::seconds(30)) == std::future_status::ready)
            found(laterSave);
    });
    firstReported.get_future().wait();
    ChooserPlaces places = PlacesForChooser({}, search.FirstSaves(std::chrono::milliseconds(0)));
    places.later = &search;
    QCOMPARE(places.saveFolders.size(), 1);

    QStringList shownFirst;
    QStringList shownLater;
    QStringList cut;
    WhenUp([&](QWidget* up) {
        auto* chooser = qobject_cast<QFileDialog*>(up);
        QVERIFY(chooser);
        const auto close = qScopeGuard([chooser] { chooser->reject(); });
        shownFirst = SidebarTexts(chooser);
        chooserUp.set_value();
        QTRY_VERIFY(SidebarTexts(chooser).contains(later));
        shownLater = SidebarTexts(chooser);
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
    const QString label = "Diablo \u2014 Steam " + QString(200, 'x');
    int sidebarWidth = 0;
    int chooserWidth = 0;
    WhenUp([&](QWidget* up) {
        auto* chooser = qobject_cast<QFileDialog*>(up);
        QVERIFY(chooser);
        QVERIFY(SidebarTexts(chooser).contains(label));
        sidebarWidth = chooser->findChild<QListView*>("sidebar")->width();
        chooserWidth = chooser->width();
        chooser->reject();
    });
    const ChooserPlaces places = PlacesForChooser({}, {FoundIn(dir, "a/Save", label)});
    QCOMPARE(WidgetPrompts().ChooseSaveFile(nullptr, places), std::nullopt);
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
    f.look = [&, released](const auto&, const std::atomic<bool>& stop) {
        released.wait_for(std::chrono::seconds(30));
        ended = true;
        stoppedAtEnd.set_value(stop.load());  // the last this look touches of the test's
    };
    f.findSavesWait = std::chrono::milliseconds(100);
    f.open();
    QTest::mouseClick(f.button("Browse"), Qt::LeftButton);
    QCOMPARE(f.prompts.choosers, 1);
    QVERIFY(f.prompts.chooserPlaces.front().saveFolders.isEmpty());
    QVERIFY(!ended);
    release.set_value();
    QVERIFY(stopped.get());
}

void TestSavePlaces::showBackups_data()
{
    QTest::addColumn<QString>("situation");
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
    if (situation != "none") {
        QTest::mouseClick(f.button("Reset"), Qt::LeftButton);
        QCOMPARE(f.status(), "Dungeon has been reset.");
    }
    if (situation == "no path") {
        f.edit("IDC_PATH")->selectAll();
        QTest::keyClick(f.edit("IDC_PATH"), Qt::Key_Delete);
    }
    f.fileManagerWorks = situation != "no file manager";
    f.prompts.messages.clear();

    // Through the window menu's item.
    WhenUp([](QWidget* popup) {
        auto* menu = static_cast<QMenu*>(popup);
        menu->setActiveAction(menu->actions().at(2));  // Show Backups
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), dlg.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&dlg, &event);
    QTRY_VERIFY(!f.prompts.messages.empty() || !f.foldersShown.empty());

    const QString folder = QString::fromStdString(savefile::BackupsFolder() + "/"
                                                  + savefile::BackupFolderName(f.savePath().toStdString()));
    if (situation == "none" || situation == "no path") {
        QCOMPARE(f.prompts.texts(), QStringList{kNoBackups});
        QCOMPARE(f.prompts.messages[0].caption, DialogFixture::kTitle);
        QCOMPARE(f.prompts.messages[0].icon, PromptIcon::None);
        QVERIFY(f.foldersShown.empty());
        return;
    }
    QCOMPARE(f.foldersShown, std::vector<QString>{folder});
    QVERIFY(QDir(folder).entryList({"*.sav"}, QDir::Files).size() == 1);
    if (situation == "reset")
        QCOMPARE(f.prompts.texts(), QStringList());
    else
        QCOMPARE(f.prompts.texts(), QStringList{"The backups of this save are in " + folder});
    QDir(folder).removeRecursively();
}

void TestSavePlaces::failedBackupChangesNothing()
{
    // No backup, no Reset: the report names the backup, and the window still
    // holds the unsaved seed.
    DialogFixture f;
    f.rememberSave();
    CReseedDlg& dlg = f.open();
    QTest::mouseClick(f.button("Randomize"), Qt::LeftButton);
    const QString seed = f.edit("IDC_SEED")->text();
    WriteFile(f.savePath("data"), "a file where the data folder should be");
    const ScopedEnv data("XDG_DATA_HOME", QFile::encodeName(f.savePath("data")));

    QTest::mouseClick(f.button("Reset"), Qt::LeftButton);
    QCOMPARE(f.prompts.messages.size(), 1u);
    const PromptRecord& report = f.prompts.messages[0];
    const QString folder = QString::fromStdString(savefile::BackupsFolder() + "/"
                                                  + savefile::BackupFolderName(f.savePath().toStdString()));
    QString text = report.text;
    text.replace(QRegularExpression("Game00-0001-\\d{8}-\\d{6}"), "Game00-0001-YYYYMMDD-HHMMSS");
    QCOMPARE(text, (folder + "/Game00-0001-YYYYMMDD-HHMMSS.sav contains an invalid path.").left(127));
    QCOMPARE(report.icon, PromptIcon::Critical);
    QCOMPARE(f.status(), "Current configuration has not been saved.");
    QCOMPARE(dlg.m_bModified, 1);
    QCOMPARE(f.edit("IDC_SEED")->text(), seed);
    QCOMPARE(ReadFile(f.savePath()), MakeSave());
}

QTEST_MAIN(TestSavePlaces)
#include "tst_saveplaces.moc"

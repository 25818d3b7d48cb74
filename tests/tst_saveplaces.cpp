// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window's side of the save finder and the backups: where the chooser
// opens, what its side bar offers, and the Show Backups command.

#include "dialog_fixture.h"

#include "savefile/save_backup.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFileDialog>
#include <QListView>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>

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

class TestSavePlaces : public QObject {
    Q_OBJECT

private slots:
    void chooserStart_data();
    void chooserStart();
    void sidebarLabelsTheSaveFolders();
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
        auto* sidebar = chooser->findChild<QListView*>("sidebar");
        QVERIFY(sidebar);
        const auto texts = [sidebar] {
            QStringList list;
            for (int row = 0; row < sidebar->model()->rowCount(); ++row)
                list << sidebar->model()->index(row, 0).data().toString();
            return list;
        };
        shown = texts();
        QTest::qWait(300);
        shownLater = texts();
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
        menu->setActiveAction(menu->actions().at(1));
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

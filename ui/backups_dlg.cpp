// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/backups_dlg.h"

#include "backups/save_backup.h"
#include "fileio/io_failure.h"
#include "savefile/failure_message.h"
#include "savefile/save_restore.h"
#include "ui/field_names.h"
#include "ui/prompts.h"
#include "ui/save_path_line.h"
#include "ui/save_search.h"
#include "ui/seed_text.h"
#include "ui/window_placement.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Lists the copies of one save and lets the user restore one or open their folder. The constructor
// builds the widgets, connects them, fills the list, sizes the window from what the list holds,
// and last starts a look for the save's label. Each row carries its copy's path beside the text
// shown, and OnRestore hands that path to the command given by the caller, which does the
// restoring. The rows are made once, so the list does not follow later changes in the folder.
const QString kTitle = QStringLiteral("Backups of %1");
const QString kNotASave = QStringLiteral("Not a save");
const QString kUnreadable = QStringLiteral("Cannot be read");
const QString kBackupsAreIn = QStringLiteral("The backups of this save are in %1.");

// Holds the copy's path, as the file system names it.
constexpr int kPathRole = Qt::UserRole;

// Empty when BackupMadeAt finds no time for the copy, which leaves the cell blank. The short
// format usually drops the seconds, so two copies made within a minute can read alike; the path in
// the row tells them apart.
QString MadeText(const std::string& fullPath, const std::string& copyPath)
{
    const auto made = savefile::BackupMadeAt(fullPath, copyPath);
    if (!made)
        return {};
    const QDateTime time(QDate(made->year, made->month, made->day), QTime(made->hour, made->minute, made->second));
    return QLocale().toString(time, QLocale::ShortFormat);
}

}  // namespace

CBackupsDlg::CBackupsDlg(DialogServices services, const std::string& fullPath, RestoreCommand restore,
                         QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                  | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_services(std::move(services)),
      m_fullPath(fullPath),
      m_restore(std::move(restore))
{
    // For "/home/a/Game00.sav" the last slash is at 7, so the name starts at 8. Without a slash,
    // npos + 1 wraps to 0 and the whole string is the name.
    const QString saveName = QFile::decodeName(m_fullPath.substr(m_fullPath.rfind('/') + 1).c_str());
    setWindowTitle(kTitle.arg(saveName));
    CentreWithFrame(this);  // over the main window

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("IDC_BACKUPS"));
    m_list->setAccessibleName(QStringLiteral("Backups"));
    m_list->setHeaderLabels({QStringLiteral("Made"), CharacterNameText(), QStringLiteral("Seed")});
    m_list->headerItem()->setTextAlignment(SeedColumn, Qt::AlignRight | Qt::AlignVCenter);  // over its numbers
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);

    auto* buttons = new QDialogButtonBox(this);
    m_restoreButton = buttons->addButton(QStringLiteral("&Restore"), QDialogButtonBox::ActionRole);
    QPushButton* openFolder = buttons->addButton(QStringLiteral("Open &Folder"), QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::RejectRole);
    // Enter asks to restore the selected copy, as a double-click on it does;
    // the question that follows has No for its default.
    for (QPushButton* button : {openFolder, close})
        button->setAutoDefault(false);
    m_restoreButton->setDefault(true);
    m_restoreButton->setEnabled(false);

    // Every save is "Game00.sav": the line says which this is.
    m_pathLine = new SavePathLine(QFile::decodeName(m_fullPath.c_str()), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pathLine);
    layout->addWidget(m_list);
    layout->addWidget(buttons);

    // Connected before the first row is selected further down, so that selection enables the
    // button. With an empty list it stays disabled.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this,
            [this] { m_restoreButton->setEnabled(!m_list->selectedItems().isEmpty()); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &CBackupsDlg::OnRestore);
    connect(m_restoreButton, &QPushButton::clicked, this, &CBackupsDlg::OnRestore);
    connect(openFolder, &QPushButton::clicked, this, &CBackupsDlg::OnOpenFolder);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    FillList();
    for (int column = 0; column < m_list->columnCount(); ++column)
        m_list->resizeColumnToContents(column);
    const int listWidth = m_list->header()->length() + 2 * m_list->frameWidth();
    // A list 400 wide with characters 7 wide gets 400 + 28 = 428; a wide one stops at 640 and
    // scrolls.
    m_list->setMinimumWidth(std::min(listWidth + fontMetrics().averageCharWidth() * 4, 640));
    // Room for the save's path as well, up to half the screen; a longer one is cut.
    const int pathWidth = fontMetrics().horizontalAdvance(m_pathLine->WholeText()) + 2 * layout->contentsMargins().left();
    // With a size hint of 450, a path needing 900 and a screen 1600 wide, the window becomes
    // min(900, 800) = 800 wide. A path needing 300 leaves it at 450.
    resize(std::max(sizeHint().width(), std::min(pathWidth, ScreenAreaOf(this).width() / 2)), sizeHint().height());
    // The newest copy is the one most often wanted back.
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
    m_list->setFocus();
    LookForLabel();
}

// Defined here, where SaveSearch is a complete type: the header only declares it, and unique_ptr
// needs the whole type to delete it.
CBackupsDlg::~CBackupsDlg() = default;

// Needs m_pathLine, which a save found already labels at once. The search is a member so that it
// can go on reporting while the dialog is open.
void CBackupsDlg::LookForLabel()
{
    if (!m_services.findSaves)
        return;
    m_search = std::make_unique<SaveSearch>(m_services.findSaves);
    // The look may reach the save by another way (~/.steam links to the
    // library): its path is matched with ours, links resolved, without asking
    // the found save's file system, which may have stopped since.
    const QString resolved = QFileInfo(QFile::decodeName(m_fullPath.c_str())).canonicalFilePath();
    // If the save's file does not exist, `resolved` is empty and only an identical path can match.
    const auto take = [this, resolved](const finder::FoundSave& save) {
        const QString found = QFile::decodeName(save.path.c_str());
        if (save.path == m_fullPath || found == resolved)
            m_pathLine->SetFoundLabel(QString::fromStdString(save.label));
    };
    // Connected before the first saves are fetched, so that none falls between the two. One that
    // arrives both ways just sets the same label again.
    connect(m_search.get(), &SaveSearch::saveFound, this, take);
    for (const finder::FoundSave& save : m_search->FirstSaves(std::chrono::milliseconds(0)))
        take(save);
}

// Keeps the order ListBackups gives. The constructor selects the first row as the newest copy, so
// that order has to stay newest first.
void CBackupsDlg::FillList()
{
    // Local copies the user made: a few small files, read at once.
    for (const std::string& copy : savefile::ListBackups(m_fullPath, savefile::BackupsFolder())) {
        const savefile::CopySummary summary = savefile::SummarizeCopy(copy);
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(MadeColumn, MadeText(m_fullPath, copy));
        // Kept as bytes, not as a QString: a file name that does not decode cleanly would
        // otherwise come back changed and name no file.
        item->setData(MadeColumn, kPathRole, QByteArray::fromStdString(copy));
        // A copy that is not a save or cannot be read still gets a row, with the reason in the
        // name column and no seed.
        switch (summary.kind) {
        case savefile::CopySummary::Kind::Save:
            item->setText(NameColumn, QString::fromLatin1(summary.name));
            item->setText(SeedColumn, SeedText(summary.seed));
            item->setTextAlignment(SeedColumn, Qt::AlignRight | Qt::AlignVCenter);
            break;
        case savefile::CopySummary::Kind::NotASave: item->setText(NameColumn, kNotASave); break;
        case savefile::CopySummary::Kind::Unreadable: item->setText(NameColumn, kUnreadable); break;
        }
    }
}

// Runs for the button and for a double-click. The dialog closes only when the command returns
// true; after false it stays open with the selection as it was.
void CBackupsDlg::OnRestore()
{
    const auto selected = m_list->selectedItems();
    if (selected.isEmpty() || !m_restore)
        return;
    const QTreeWidgetItem* item = selected.constFirst();
    if (m_restore(item->data(MadeColumn, kPathRole).toByteArray().toStdString(), item->text(MadeColumn)))
        accept();
}

// A failure while looking for the folder is reported, and a save with no backup folder ends the
// command silently.
void CBackupsDlg::OnOpenFolder()
{
    std::optional<std::string> found;
    try {
        found = savefile::FindBackupFolder(m_fullPath, savefile::BackupsFolder());
    } catch (const savefile::IoFailure& failure) {
        m_services.prompts.Message(this, QFile::decodeName(savefile::FailureMessage(failure).c_str()),
                                   m_services.title, PromptIcon::Critical,
                                   savefile::FailureReportHelpId(failure.cause()));
        return;
    }
    if (!found)
        return;
    const QString folder = QFile::decodeName(found->c_str());
    // `showFolder` is tested before it is called, as it may be unset. If it is unset or returns
    // false, the user is told the folder's path instead.
    if (!m_services.showFolder || !m_services.showFolder(folder))
        m_services.prompts.Message(this, kBackupsAreIn.arg(folder), m_services.title, PromptIcon::None);
}

// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/reseed_dlg.h"

#include "backups/save_backup.h"
#include "fileio/exclusive_file.h"
#include "fileio/io_failure.h"
#include "savefile/failure_message.h"
#include "savefile/save_restore.h"
#include "savefile/seed_generator.h"
#include "settings/settings_store.h"
#include "ui/about_dlg.h"
#include "ui/backups_dlg.h"
#include "ui/chooser_places.h"
#include "ui/dialog_units.h"
#include "ui/field_names.h"
#include "ui/help_request.h"
#include "ui/path_bytes.h"
#include "ui/program_icon.h"
#include "ui/prompts.h"
#include "ui/save_search.h"
#include "ui/seed_text.h"
#include "ui/window_placement.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QValidator>
#include <QWindow>

#include <new>
#include <vector>

namespace {

const QString kCanBeReset = QStringLiteral("Dungeon can be reset.");
const QString kFileInvalid =
    QString::fromLatin1(savefile::kCurrentFileInvalid.data(), qsizetype(savefile::kCurrentFileInvalid.size()));
const QString kNotSaved = QStringLiteral("Current configuration has not been saved.");
const QString kFileChanged = QStringLiteral("Current file has been changed.");
const QString kHasBeenReset = QStringLiteral("Dungeon has been reset.");

const QString kFirstUsePrompt =
    QStringLiteral("You need to find me the Game00.sav file in your \\Diablo\\Save\\ directory");
const QString kSaveQuestion = QStringLiteral("Would you like to save your changes before exiting?");
const QString kExit = QStringLiteral("Exit");  // the button, and the caption of the question it asks
const QString kAboutItem = QStringLiteral("&About Lanternmoss...");
const QString kSettingsOfAnother =
    QStringLiteral("%1 belongs to another user, so the save's path was not remembered.");
const QString kShowBackupsItem = QStringLiteral("Show &Backups");
const QKeySequence kShowBackupsKey(Qt::CTRL | Qt::Key_B);
const QString kChooseASaveFirst = QStringLiteral("Choose a save first.");
const QString kRestoredStatus = QStringLiteral("Restored the copy made %1.");
const QString kNoBackups = QString::fromLatin1(savefile::kNoBackupsYet.data(), qsizetype(savefile::kNoBackupsYet.size()));
const QString kReplaceQuestion = QStringLiteral("Replace %1 with the copy made %2?");

constexpr int kNameLimit = 14;
// Help numbers of the two validation messages.
constexpr unsigned kSeedMessageHelpId = 0xF117;
constexpr unsigned kNameMessageHelpId = 0xF114;
// Texts up to this length are left alone when the control already shows them.
constexpr qsizetype kLongestComparedText = 255;

// The name is stored one byte per character, so only characters that have a
// single-byte form may be typed or pasted.
class SingleByteValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        for (const QChar c : std::as_const(input)) {
            if (c.unicode() > 0xFF)
                return Invalid;
        }
        return Acceptable;
    }
};

// Leaves a control that already shows the text alone, so that its caret and
// selection stay where the user put them.
void SetControlText(QLineEdit* control, const QString& text)
{
    if (text.size() <= kLongestComparedText && control->text() == text)
        return;
    control->setText(text);
}

}  // namespace

CReseedDlg::CReseedDlg(DialogServices services, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                  | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_services(std::move(services))
{
    m_hIcon = ProgramIcon();
    setWindowTitle(QStringLiteral("Lanternmoss/Reseed Utility"));
    CreateControls();
    CentreWithFrame(this);
}

void CReseedDlg::CreateControls()
{
    const DialogUnits units(font());
    setFixedSize(units.X(217), units.Y(181));

    const auto edit = [&](int x, int y, int w, int h) {
        auto* control = new QLineEdit(this);
        control->setGeometry(units.Rect(x, y, w, h));
        return control;
    };
    const auto button = [&](const QString& text, int x, int y, int w, int h) {
        auto* control = new QPushButton(text, this);
        control->setGeometry(units.Rect(x, y, w, h));
        control->setAutoDefault(true);
        return control;
    };
    const auto label = [&](const QString& text, int x, int y, int w, int h) {
        auto* control = new QLabel(text, this);
        control->setGeometry(units.TextRect(text, font(), x, y, w, h, units.X(212)));
        control->setTextFormat(Qt::PlainText);
        control->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return control;
    };

    // Created in tab order.
    m_pathEdit = edit(5, 20, 150, 14);
    m_browseButton = button(QStringLiteral("Browse"), 160, 20, 50, 14);
    m_resetButton = button(QStringLiteral("Reset"), 5, 140, 50, 14);
    m_seedEdit = edit(5, 75, 150, 14);
    label(QStringLiteral("Complete File and Path to Game00.Sav"), 5, 5, 125, 8)->setBuddy(m_pathEdit);
    label(QStringLiteral("Random Number Seed for Dungeon Layout"), 5, 40, 138, 8)->setBuddy(m_seedEdit);
    m_randomizeButton = button(QStringLiteral("Randomize"), 160, 75, 50, 14);
    const QLabel* range = label(QStringLiteral("(Acceptable values are 0 through 4,294,967,295)"), 5, 50, 158, 8);
    const QLabel* pressR = label(QStringLiteral("Press 'R' in Diablo to display the current seed."), 5, 60, 145, 10);
    m_nameEdit = edit(5, 105, 150, 14);
    label(CharacterNameText(), 5, 95, 52, 8)->setBuddy(m_nameEdit);
    m_statusEdit = edit(5, 161, 205, 14);
    m_exitButton = button(kExit, 160, 140, 50, 14);
    m_reloadButton = button(QStringLiteral("Reload"), 84, 140, 50, 14);
    const QLabel* warning = label(QStringLiteral("Do not reset your character if he is in the dungeon!"), 5, 125, 205, 9);
    // A screen reader reads the hint lines with what they explain.
    m_seedEdit->setAccessibleDescription(range->text() + QLatin1Char('\n') + pressR->text());
    m_resetButton->setAccessibleDescription(warning->text());

    m_pathEdit->setObjectName(QStringLiteral("IDC_PATH"));
    m_seedEdit->setObjectName(QStringLiteral("IDC_SEED"));
    m_nameEdit->setObjectName(QStringLiteral("IDC_NAME"));
    m_statusEdit->setObjectName(QStringLiteral("IDC_STATUS"));
    m_statusEdit->setReadOnly(true);
    m_statusEdit->setAccessibleName(QStringLiteral("Status"));
    m_nameEdit->setValidator(new SingleByteValidator(m_nameEdit));
    m_reloadButton->setDefault(true);

    // A right-click on the window, and the Menu key or Shift+F10 outside the
    // fields, open the window menu; in a field they open the field's own
    // menu. Alt+Space opens it where the desktop passes the key on.
    auto* shiftF10 = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
    connect(shiftF10, &QShortcut::activated, this, [this] {
        QWidget* focus = focusWidget();
        if (auto* field = qobject_cast<QLineEdit*>(focus)) {
            const QPoint at = field->inputMethodQuery(Qt::ImCursorRectangle).toRect().bottomLeft();
            QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, at, field->mapToGlobal(at));
            QApplication::sendEvent(field, &menuKey);
        } else {
            ShowWindowMenu(WindowMenuPosition());
        }
    });
    auto* altSpace = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    connect(altSpace, &QShortcut::activated, this, [this] { ShowWindowMenu(WindowMenuPosition()); });
    auto* showBackups = new QShortcut(kShowBackupsKey, this);
    connect(showBackups, &QShortcut::activated, this, &CReseedDlg::OnShowBackups);

    const auto command = [this](void (CReseedDlg::*handler)()) {
        return [this, handler] { RunCommand([this, handler] { (this->*handler)(); }); };
    };
    connect(m_browseButton, &QPushButton::clicked, this, command(&CReseedDlg::OnBrowse));
    connect(m_resetButton, &QPushButton::clicked, this, command(&CReseedDlg::OnReset));
    connect(m_randomizeButton, &QPushButton::clicked, this, command(&CReseedDlg::OnRandomize));
    connect(m_exitButton, &QPushButton::clicked, this, command(&CReseedDlg::OnExit));
    connect(m_reloadButton, &QPushButton::clicked, this, command(&CReseedDlg::OnReload));
    // textEdited comes from the user's typing, cutting, pasting and undoing only.
    connect(m_pathEdit, &QLineEdit::textEdited, this, command(&CReseedDlg::OnChangePath));
    connect(m_seedEdit, &QLineEdit::textEdited, this, command(&CReseedDlg::OnChangeSeed));
    connect(m_nameEdit, &QLineEdit::textEdited, this, command(&CReseedDlg::OnChangeName));
}

// Field exchange

bool CReseedDlg::UpdateData(bool saveAndValidate)
{
    // While a transfer runs, the notifications of the window's controls are
    // dropped; the blockers nest and always restore what they found.
    std::vector<QSignalBlocker> lockOut;
    lockOut.reserve(children().size());
    for (QObject* control : children())
        lockOut.emplace_back(control);
    try {
        return DoDataExchange(saveAndValidate);
    } catch (const std::bad_alloc&) {
        m_services.prompts.Message(this, QStringLiteral("Out of memory."), m_services.title,
                                   PromptIcon::Warning);
        return false;
    }
}

bool CReseedDlg::DoDataExchange(bool saveAndValidate)
{
    if (!saveAndValidate) {
        SetControlText(m_pathEdit, m_strPath);
        SetControlText(m_seedEdit, SeedText(m_dwSeed));
        SetControlText(m_nameEdit, m_strName);
        if (m_nameEdit->maxLength() != kNameLimit)  // setting it again would reset the caret
            m_nameEdit->setMaxLength(kNameLimit);
        SetControlText(m_statusEdit, m_strStatus);
        return true;
    }

    m_strPath = m_pathEdit->text();
    const auto seed = ParseSeedText(m_seedEdit->text());
    if (!seed) {
        FailValidation(m_seedEdit, QStringLiteral("Please enter a positive integer."), kSeedMessageHelpId);
        return false;
    }
    m_dwSeed = *seed;
    m_strName = m_nameEdit->text();
    if (m_strName.size() > kNameLimit) {
        FailValidation(m_nameEdit,
                       QStringLiteral("Please enter no more than %1 characters.").arg(kNameLimit),
                       kNameMessageHelpId);
        return false;
    }
    m_strStatus = m_statusEdit->text();
    return true;
}

void CReseedDlg::FailValidation(QLineEdit* control, const QString& message, unsigned helpId)
{
    m_services.prompts.Message(this, message, m_services.title, PromptIcon::Warning, helpId);
    control->setFocus();
    control->selectAll();
}

void CReseedDlg::accept()
{
    if (UpdateData(true))
        QDialog::accept();
}

void CReseedDlg::done(int result)
{
    if (m_ending)
        return;
    m_ending = true;
    QDialog::done(result);
    RunCommand([this] { OnDestroy(); });
}

void CReseedDlg::setVisible(bool visible)
{
    // Everything the window does when it opens happens before it is first shown.
    if (visible && !m_initialized) {
        m_initialized = true;
        RunCommand([this] { OnInitDialog(); });
        m_pathEdit->setFocus();
        if (m_showBackupsOnOpen)  // over the window, once it is shown
            QMetaObject::invokeMethod(this, &CReseedDlg::OnShowBackups, Qt::QueuedConnection);
    }
    QDialog::setVisible(visible);
}

// Opening and closing

void CReseedDlg::OnInitDialog()
{
    UpdateData(false);
    setWindowIcon(m_hIcon);
    m_services.generator.SetGeneratorSeed(static_cast<std::uint32_t>(ReadClockSeconds()));
    m_strPath = m_pathToOpen.isEmpty() ? m_services.settings.RememberedSavePath() : m_pathToOpen;
    if (m_strPath.isEmpty()) {
        m_services.prompts.Message(this, kFirstUsePrompt, m_services.title, PromptIcon::None);
        m_strPath = ChooseSaveFile().value_or(QString());
        UpdateData(false);
    }
    OnReload();
}

void CReseedDlg::OnDestroy()
{
    if (m_bModified == 1 && m_services.prompts.AskYesNo(this, kSaveQuestion, kExit, PromptDefault::Yes))
        OnReset();
    if (!m_services.settings.RememberSavePath(m_strPath)) {
        // Only another user's link or file is worth a word: the path is
        // remembered again at the next close.
        if (const QString theirs = m_services.settings.AnothersOnTheWay(); !theirs.isEmpty())
            m_services.prompts.Message(this, kSettingsOfAnother.arg(theirs), m_services.title, PromptIcon::Warning);
    }
}

void CReseedDlg::OnSysCommand(unsigned id)
{
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about(m_services, this);
        about.exec();
    } else if ((id & 0xFFF0) == IDM_SHOWBACKUPS) {
        OnShowBackups();
    } else if ((id & 0xFFF0) == SC_MOVE) {
        // By the arrow keys, as the item is chosen from the menu; by the
        // mouse where the window manager offers only that.
        if (!StartKeyboardMove(this) && windowHandle())
            windowHandle()->startSystemMove();
    } else if ((id & 0xFFF0) == SC_CLOSE) {
        reject();
    }
}

void CReseedDlg::ShowWindowMenu(const QPoint& globalPos)
{
    // X11 gives a program no system menu of its own, so the window offers
    // one: the standard items of a dialog that cannot be resized, then its
    // own. Alt+F4 is the window manager's; the item only names it.
    QMenu menu(this);
    menu.addAction(QStringLiteral("&Move"), this, [this] { OnSysCommand(SC_MOVE); });
    menu.addSeparator();
    // Close is the menu's default item, drawn in bold.
    menu.setDefaultAction(menu.addAction(QStringLiteral("&Close\tAlt+F4"), this, [this] { OnSysCommand(SC_CLOSE); }));
    menu.addSeparator();
    menu.addAction(kShowBackupsItem + QLatin1Char('\t') + kShowBackupsKey.toString(QKeySequence::NativeText), this,
                   [this] { OnSysCommand(IDM_SHOWBACKUPS); });
    menu.addSeparator();
    menu.addAction(kAboutItem, this, [this] { OnSysCommand(IDM_ABOUTBOX); });
    menu.exec(globalPos);
}

void CReseedDlg::OnShowBackups()
{
    RunCommand([this] { ShowBackups(); });
}

void CReseedDlg::ShowBackups()
{
    const std::string path = PathBytes();
    const std::string fullPath = path.empty() ? path : savefile::FullPath(path);
    if (fullPath.empty()) {
        m_services.prompts.Message(this, kChooseASaveFirst, m_services.title, PromptIcon::None);
        return;
    }
    if (savefile::ListBackups(fullPath, savefile::BackupsFolder()).empty()) {
        m_services.prompts.Message(this, kNoBackups, m_services.title, PromptIcon::None);
        return;
    }
    CBackupsDlg backups(
        m_services, fullPath, [this](const std::string& copy, const QString& made) { return OnRestoreBackup(copy, made); },
        this);
    m_boxOwner = &backups;
    backups.exec();
    m_boxOwner = nullptr;
}

bool CReseedDlg::OnRestoreBackup(const std::string& copyPath, const QString& made)
{
    const std::string path = PathBytes();
    const QString fullPath = QFile::decodeName(savefile::FullPath(path).c_str());
    if (!m_services.prompts.AskYesNo(BoxOwner(), kReplaceQuestion.arg(fullPath, made), m_services.title,
                                     PromptDefault::No))
        return false;
    bool restored = false;
    RunCommand([&] {
        restored = savefile::RestoreBackup(path, copyPath, *this) == savefile::RestoreOutcome::Restored;
        if (restored) {
            OnReload();  // which also clears the unsaved-changes flag
            m_strStatus = kRestoredStatus.arg(made);
            UpdateData(false);
        }
    });
    return restored;
}

void CReseedDlg::contextMenuEvent(QContextMenuEvent* event)
{
    ShowWindowMenu(event->reason() == QContextMenuEvent::Keyboard ? WindowMenuPosition() : event->globalPos());
}

QPoint CReseedDlg::WindowMenuPosition() const
{
    // Under the control with the focus, as a menu opened from it would be.
    const QWidget* focus = focusWidget() ? focusWidget() : this;
    return focus->mapToGlobal(QPoint(0, focus->height()));
}

void CReseedDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        m_services.help.Request(this, kDialogHelpBase + IDD_RESEED_DIALOG);
        return;
    }
    QDialog::keyPressEvent(event);
}

// Commands

std::optional<QString> CReseedDlg::ChooseSaveFile()
{
    // Looked for only now: a start with a remembered path never pays for
    // it. What the look has not found when the chooser opens joins its side
    // bar later.
    SaveSearch search(m_services.findSaves);
    ChooserPlaces places = PlacesForChooser(m_strPath, search.FirstSaves(m_services.findSavesWait));
    places.later = &search;
    return m_services.prompts.ChooseSaveFile(this, places);
}

void CReseedDlg::OnBrowse()
{
    const auto chosen = ChooseSaveFile();
    if (!chosen)
        return;
    m_strPath = *chosen;
    UpdateData(false);
    OnReload();
}

void CReseedDlg::OnReload()
{
    const std::string path = PathBytes();
    if (savefile::IsValidSaveFile(path, *this)) {
        const auto name = savefile::ReadCharacterName(path, *this);
        if (name.outcome == savefile::ReadOutcome::Read) {
            m_strName = QString::fromLatin1(name.name);
            UpdateData(false);
        }
        if (savefile::ReadDungeonSeed(path, m_dwSeed, *this) == savefile::ReadOutcome::Read)
            UpdateData(false);
        m_strStatus = kCanBeReset;
        UpdateData(false);
    } else {
        m_dwSeed = 0;
        m_strName.clear();
        m_strStatus = kFileInvalid;
        UpdateData(false);
    }
    m_bModified = 0;
}

void CReseedDlg::OnRandomize()
{
    if (!savefile::IsValidSaveFile(PathBytes(), *this))
        return;
    m_dwSeed = m_services.generator.DrawSeed();
    UpdateData(false);
    m_strStatus = kNotSaved;
    UpdateData(false);
    m_bModified = 1;
}

void CReseedDlg::OnReset()
{
    const std::string path = PathBytes();
    if (!savefile::IsValidSaveFile(path, *this))
        return;
    if (savefile::ApplyReset(path, *this) != savefile::ResetOutcome::Written)
        return;
    m_bModified = 0;
    m_strStatus = kHasBeenReset;
    UpdateData(false);
}

void CReseedDlg::OnExit()
{
    accept();
}

void CReseedDlg::OnChangePath()
{
    // No file is touched while the path is typed; Reload loads it.
    m_bModified = 1;
    UpdateData(true);
    m_strStatus = kFileChanged;
    UpdateData(false);
}

void CReseedDlg::OnChangeSeed()
{
    OnChangeSeedOrName();
}

void CReseedDlg::OnChangeName()
{
    OnChangeSeedOrName();
}

void CReseedDlg::OnChangeSeedOrName()
{
    // Without a valid save the edit is undone at once by showing the fields.
    if (savefile::IsValidSaveFile(PathBytes(), *this)) {
        m_bModified = 1;
        UpdateData(true);
        m_strStatus = kNotSaved;
    }
    UpdateData(false);
}

// Failures and the save file's services

template <typename Command> void CReseedDlg::RunCommand(Command&& command)
{
    try {
        command();
    } catch (const savefile::IoFailure& failure) {
        ReportFailure(failure);
    }
}

void CReseedDlg::ReportFailure(const savefile::IoFailure& failure)
{
    m_services.prompts.Message(BoxOwner(), QFile::decodeName(savefile::FailureMessage(failure).c_str()),
                               m_services.title, PromptIcon::Critical,
                               savefile::FailureReportHelpId(failure.cause()));
}

std::string CReseedDlg::PathBytes() const
{
    // A path that cannot be carried exactly names no file; the operations
    // treat the empty path as a file that does not exist.
    return PathToBytes(m_strPath).value_or(std::string());
}

void CReseedDlg::ShowMessage(std::string_view text, const std::optional<std::string>& caption)
{
    const QString shownCaption = caption ? QFile::decodeName(caption->c_str()) : m_services.title;
    const QString shownText = QFile::decodeName(QByteArray(text.data(), qsizetype(text.size())));
    m_services.prompts.Message(BoxOwner(), shownText, shownCaption, PromptIcon::None);
}

std::optional<savefile::ResetValues> CReseedDlg::TakeResetValues()
{
    if (!UpdateData(true))
        return std::nullopt;
    return savefile::ResetValues{m_dwSeed, m_strName.toLatin1().toStdString()};
}

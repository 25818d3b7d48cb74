// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "savefile/save_file.h"
#include "ui/dialog_services.h"

#include <QDialog>
#include <QIcon>
#include <QPointer>

#include <cstdint>

class QLineEdit;
class QPushButton;

namespace savefile {
class IoFailure;
}

// The program's one window: the save file's path, the seed and the name,
// and the commands that reload, randomize and reset them.
class CReseedDlg : public QDialog, private savefile::SaveFileHost {
    Q_OBJECT

public:
    static constexpr unsigned IDD_RESEED_DIALOG = 102;
    static constexpr unsigned IDM_ABOUTBOX = 0x0010;
    static constexpr unsigned IDM_SHOWBACKUPS = 0x0020;
    static constexpr unsigned SC_MOVE = 0xF010;
    static constexpr unsigned SC_CLOSE = 0xF060;

    explicit CReseedDlg(DialogServices services, QWidget* parent = nullptr);

    // Opens on this save in place of the remembered one, without the
    // first-use prompt; it is the path remembered at the end. Call before
    // the window is shown.
    void OpenOnPath(const QString& path) { m_pathToOpen = path; }
    // Shows the save's backups once the window is up, as Show Backups does.
    void ShowBackupsOnOpen() { m_showBackupsOnOpen = true; }

    // true: controls to fields, with validation; false: fields to controls.
    // Returns whether the whole field list ran.
    bool UpdateData(bool saveAndValidate = true);

    // Accept action (Exit): only closes when what was typed is accepted.
    void accept() override;
    // Ends the modal run: hides the window, then asks about unsaved changes
    // and remembers the path.
    void done(int result) override;
    void setVisible(bool visible) override;

    // Commands of the window menu, as the system menu numbers them.
    void OnSysCommand(unsigned id);

    // The window's state. Handlers change these, then show them.
    int m_bModified = 0;
    QString m_strPath;
    std::uint32_t m_dwSeed = 0;
    QString m_strName;
    QString m_strStatus;
    QIcon m_hIcon;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void CreateControls();
    bool DoDataExchange(bool saveAndValidate);
    void FailValidation(QLineEdit* control, const QString& message, unsigned helpId);

    void OnInitDialog();
    void OnBrowse();
    void OnReload();
    void OnRandomize();
    void OnReset();
    void OnExit();
    void OnChangePath();
    void OnChangeSeed();
    void OnChangeName();
    void OnChangeSeedOrName();
    void OnDestroy();
    void ShowWindowMenu(const QPoint& globalPos);
    QPoint WindowMenuPosition() const;
    void OnShowBackups();
    void ShowBackups();
    bool OnRestoreBackup(const std::string& copyPath, const QString& made);
    std::optional<QString> ChooseSaveFile();

    // Runs a command; an input/output failure abandons it and is reported.
    template <typename Command> void RunCommand(Command&& command);
    void ReportFailure(const savefile::IoFailure& failure);
    // The window that boxes about the save stand over: the backups window
    // while it is open, this one otherwise.
    QWidget* BoxOwner() { return m_boxOwner ? m_boxOwner.data() : this; }
    std::string PathBytes() const;

    // savefile::SaveFileHost
    void ShowMessage(std::string_view text, const std::optional<std::string>& caption) override;
    std::optional<savefile::ResetValues> TakeResetValues() override;

    DialogServices m_services;
    QString m_pathToOpen;
    bool m_showBackupsOnOpen = false;
    bool m_initialized = false;
    bool m_ending = false;
    QPointer<QWidget> m_boxOwner;

    QLineEdit* m_pathEdit = nullptr;
    QPushButton* m_browseButton = nullptr;
    QPushButton* m_resetButton = nullptr;
    QLineEdit* m_seedEdit = nullptr;
    QPushButton* m_randomizeButton = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_statusEdit = nullptr;
    QPushButton* m_exitButton = nullptr;
    QPushButton* m_reloadButton = nullptr;
};

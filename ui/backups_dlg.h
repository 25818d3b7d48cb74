// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ui/dialog_services.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class QPushButton;
class QTreeWidget;
class SavePathLine;
class SaveSearch;

// The backups of one save, newest first, each with when it was made and the
// name and seed it holds. Restores one through the main window, or opens
// their folder in the file manager.
class CBackupsDlg : public QDialog {
    Q_OBJECT

public:
    // Asked to restore the copy at `copyPath`, made at `made` (as the list
    // shows it); true when the save now holds it.
    using RestoreCommand = std::function<bool(const std::string& copyPath, const QString& made)>;

    enum Column { MadeColumn, NameColumn, SeedColumn };

    // `fullPath`: the save's full path, as the file system names it.
    CBackupsDlg(DialogServices services, const std::string& fullPath, RestoreCommand restore,
                QWidget* parent = nullptr);
    ~CBackupsDlg() override;

private:
    void FillList();
    void OnRestore();
    void OnOpenFolder();
    void LookForLabel();

    DialogServices m_services;
    std::string m_fullPath;
    RestoreCommand m_restore;
    SavePathLine* m_pathLine = nullptr;
    std::unique_ptr<SaveSearch> m_search;  // for the save's label
    QTreeWidget* m_list = nullptr;
    QPushButton* m_restoreButton = nullptr;
};

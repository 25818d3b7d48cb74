// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ui/dialog_services.h"

#include <QDialog>

// Shows the program's name and version; changes nothing.
class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr unsigned IDD_ABOUTBOX = 100;

    explicit CAboutDlg(DialogServices services, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    DialogServices m_services;
};

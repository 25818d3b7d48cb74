// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "app/app_names.h"

#include <QApplication>

// The application: works out the program's names, runs the main window
// modally and ends when it has closed.
class CReseedApp {
public:
    CReseedApp(int& argc, char** argv);

    // Runs the whole program, on the given save or else the remembered one,
    // with its backups list opened over the window when asked; returns the
    // process's exit status.
    int InitInstance(const QString& savePath = {}, bool showBackups = false);

private:
    QApplication m_application;
    AppNames m_names;
};

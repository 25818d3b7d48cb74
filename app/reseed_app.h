#pragma once

#include "app/app_names.h"

// The application: works out the program's names, runs the main window
// modally and ends when it has closed.
class CReseedApp {
public:
    explicit CReseedApp(const QString& programPath);

    const AppNames& names() const { return m_names; }

    // Runs the whole program; returns the process's exit status.
    int InitInstance();

private:
    AppNames m_names;
};

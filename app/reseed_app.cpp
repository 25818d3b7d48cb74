// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/reseed_app.h"

#include "finder/save_finder.h"
#include "savefile/seed_generator.h"
#include "settings/settings_store.h"
#include "ui/help_request.h"
#include "ui/prompts.h"
#include "ui/reseed_dlg.h"
#include "ui/stuck_threads.h"

#include <QDesktopServices>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

CReseedApp::CReseedApp(int& argc, char** argv)
    : m_application(argc, argv), m_names(WorkOutAppNames(QApplication::applicationFilePath()))
{
    QApplication::setApplicationName(m_names.baseName);
    QApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.lanternmoss.lanternmoss"));
}

int CReseedApp::InitInstance(const QString& savePath, bool showBackups)
{
    WidgetPrompts prompts;
    NoHelpViewer viewer;
    HelpRequest help(viewer, prompts, m_names.helpFilePath, m_names.title);
    SettingsStore settings(SettingsStore::DefaultFilePath(m_names.settingsFileName));
    SeedGenerator generator;
    prompts.SetHelpHandler([&](unsigned topic) { help.Request(QApplication::activeModalWidget(), topic); });

    // The window's modal run is the program's whole life.
    const auto findSaves = [](const std::function<void(const finder::FoundSave&)>& found,
                              const std::atomic<bool>& stop) {
        finder::FinderOptions options = finder::FinderOptionsFromEnvironment();
        options.onFound = found;
        options.stop = &stop;
        finder::FindSaves(options);
    };
    const auto showFolder = [](const QString& folder) { return QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    CReseedDlg dialog({prompts, help, settings, generator, m_names.title, findSaves, showFolder});
    if (!savePath.isEmpty())
        dialog.OpenOnPath(savePath);
    if (showBackups)
        dialog.ShowBackupsOnOpen();
    dialog.exec();
    // The settings are written by now. Windows and threads are not torn
    // down when one is stuck in a file system: that would wait for it.
    if (AnyThreadStuckInKernel()) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}

#include "app/reseed_app.h"

#include "app/seed_generator.h"
#include "app/settings_store.h"
#include "ui/help_request.h"
#include "ui/prompts.h"
#include "ui/reseed_dlg.h"

#include <QApplication>

CReseedApp::CReseedApp(const QString& programPath) : m_names(WorkOutAppNames(programPath)) {}

int CReseedApp::InitInstance()
{
    WidgetPrompts prompts;
    NoHelpViewer viewer;
    HelpRequest help(viewer, prompts, m_names.helpFilePath, m_names.title);
    SettingsStore settings(SettingsStore::DefaultFilePath(m_names.settingsFileName));
    SeedGenerator generator;

    CReseedDlg dialog({prompts, help, settings, generator, m_names.title});
    prompts.SetHelpHandler([&](unsigned topic) { help.Request(QApplication::activeModalWidget(), topic); });
    dialog.exec();
    return 0;
}

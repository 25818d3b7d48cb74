// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Renders the main window, the About box and the backups window to PNG files,
// for the README and for checking the look at other scales:
// render_windows <save file> <folder>.

#include "fileio/exclusive_file.h"
#include "savefile/seed_generator.h"
#include "settings/settings_store.h"
#include "ui/about_dlg.h"
#include "ui/backups_dlg.h"
#include "ui/help_request.h"
#include "ui/prompts.h"
#include "ui/reseed_dlg.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// Builds the main window, the About box and the backups window around one shared set of services,
// and saves a picture of each. The prompts among those services show nothing and answer no, so a
// question asked through them does not wait for a user. The settings live in a temporary folder
// that is removed when main returns. The exit code is 2 for a wrong number of arguments, 1 when a
// picture could not be saved, and 0 otherwise.
class SilentPrompts : public Prompts {
public:
    void Message(QWidget*, const QString&, const QString&, PromptIcon, unsigned) override {}
    bool AskYesNo(QWidget*, const QString&, const QString&, PromptDefault) override { return false; }
    std::optional<QString> ChooseSaveFile(QWidget*, const ChooserPlaces&) override { return std::nullopt; }
};

}  // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: render_windows <save file> <output folder>\n");
        return 2;
    }
    const QString savePath = QString::fromLocal8Bit(argv[1]);
    const QDir output(QString::fromLocal8Bit(argv[2]));

    QTemporaryDir config;
    SettingsStore settings(config.filePath(QStringLiteral("render.INI")));
    settings.WriteSetting(QStringLiteral("Misc"), QStringLiteral("DiabloSavedGamePath"), savePath);
    SilentPrompts prompts;
    NoHelpViewer viewer;
    HelpRequest help(viewer, prompts, {}, QStringLiteral("lanternmoss"));
    SeedGenerator generator;
    const DialogServices services{prompts, help, settings, generator, QStringLiteral("lanternmoss"), {}, {}};

    CReseedDlg dialog(services);
    dialog.show();
    CAboutDlg about(services);
    about.show();
    // The restore command is empty, and CBackupsDlg::OnRestore returns at once without one.
    CBackupsDlg backups(services, savefile::FullPath(QFile::encodeName(savePath).toStdString()), {});
    backups.show();
    bool saved = false;
    // The grabs wait 300 ms inside the event loop, so that pending layout and paint events are
    // handled first. The first picture that fails stops the rest.
    QTimer::singleShot(300, [&] {
        saved = dialog.grab().save(output.filePath(QStringLiteral("main-window.png")))
            && about.grab().save(output.filePath(QStringLiteral("about-box.png")))
            && backups.grab().save(output.filePath(QStringLiteral("backups-window.png")));
        QApplication::quit();
    });
    QApplication::exec();
    return saved ? 0 : 1;
}

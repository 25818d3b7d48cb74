// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A main window wired to scripted message boxes and chooser, a settings file
// and save files in a temporary folder.

#include "save_fixture.h"

#include "finder/found_save.h"
#include "savefile/seed_generator.h"
#include "settings/settings_store.h"
#include "ui/chooser_places.h"
#include "ui/help_request.h"
#include "ui/prompts.h"
#include "ui/reseed_dlg.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>

struct PromptRecord {
    QString text;
    QString caption;
    PromptIcon icon = PromptIcon::None;
    unsigned helpId = 0;
    bool windowVisible = false;  // whether the main window was showing at the time
    QWidget* parent = nullptr;
    PromptDefault defaultButton = PromptDefault::Yes;  // of a question
};

class FakePrompts : public Prompts {
public:
    void Message(QWidget* parent, const QString& text, const QString& caption, PromptIcon icon,
                 unsigned helpId) override;
    bool AskYesNo(QWidget* parent, const QString& text, const QString& caption,
                  PromptDefault defaultButton) override;
    std::optional<QString> ChooseSaveFile(QWidget* parent, const ChooserPlaces& places) override;

    QStringList texts() const;

    std::vector<PromptRecord> messages;
    std::vector<PromptRecord> questions;
    std::deque<bool> answers;                       // for AskYesNo; No when empty
    std::deque<QString> choices;  // for ChooseSaveFile; an empty one, or none left, cancels
    int choosers = 0;
    std::vector<ChooserPlaces> chooserPlaces;  // what each chooser was given
};

class FakeHelpViewer : public HelpViewer {
public:
    bool ShowTopic(const QString& helpFile, unsigned topic) override;
    QString file;
    std::vector<unsigned> topics;
};

class DialogFixture {
public:
    static inline const QString kTitle = QStringLiteral("lanternmoss");

    DialogFixture();

    // The window's services, wired to the fakes above.
    DialogServices services();

    QString savePath(const QString& name = QStringLiteral("Game00.sav")) const { return dir.filePath(name); }
    // Writes a save and remembers its path, as a previous run would have.
    QString rememberSave(const QByteArray& bytes = MakeSave());
    QString rememberedPath() const;

    // Opens the window: start-up runs, then it is shown and activated.
    CReseedDlg& open();

    QLineEdit* edit(const char* id) const;
    QPushButton* button(const QString& text) const;
    QString status() const { return edit("IDC_STATUS")->text(); }

    QTemporaryDir dir;
    FakePrompts prompts;
    FakeHelpViewer viewer;
    HelpRequest help{viewer, prompts, QStringLiteral("/opt/lanternmoss.HLP"), kTitle};
    SettingsStore settings{dir.filePath(QStringLiteral("config/lanternmoss.INI"))};
    SeedGenerator generator;
    std::vector<finder::FoundSave> found;  // what the save finder finds
    std::atomic<int> finderRuns = 0;
    SaveLook look;  // when set, looks for saves in place of the fake over `found`
    // Long enough for a loaded machine: the fake look ends at once.
    std::chrono::milliseconds findSavesWait = std::chrono::minutes(1);
    std::vector<QString> foldersShown;  // by the file manager
    bool fileManagerWorks = true;
    std::unique_ptr<CReseedDlg> dialog;
};

// Runs `act` on the next modal window or popup menu once it is up; gives
// up after a few seconds, so that a failing test cannot hang.
void WhenUp(std::function<void(QWidget*)> act, int triesLeft = 300);

// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The message boxes and the save-file chooser that the windows show. They go
// through this interface so that tests can answer them.

#include <QString>

#include <functional>
#include <optional>

class QWidget;
struct ChooserPlaces;

enum class PromptIcon { None, Warning, Critical };
// The button that Enter presses in a Yes/No question.
enum class PromptDefault { Yes, No };

class Prompts {
public:
    virtual ~Prompts() = default;

    // One OK button, modal over `parent`. A non-zero help number makes F1
    // ask for that prompt's help topic.
    virtual void Message(QWidget* parent, const QString& text, const QString& caption,
                         PromptIcon icon, unsigned helpId = 0) = 0;
    // Yes and No, no icon, and no other way out; true for Yes.
    virtual bool AskYesNo(QWidget* parent, const QString& text, const QString& caption,
                          PromptDefault defaultButton) = 0;
    // The chosen file's full path, or nothing when the user cancelled. The
    // places say where the chooser opens and which Save folders it offers.
    virtual std::optional<QString> ChooseSaveFile(QWidget* parent, const ChooserPlaces& places) = 0;
};

// The real boxes and the real file dialog.
class WidgetPrompts : public Prompts {
public:
    // Called with a prompt's help topic when F1 is pressed in it.
    void SetHelpHandler(std::function<void(unsigned topic)> handler) { m_help = std::move(handler); }

    void Message(QWidget* parent, const QString& text, const QString& caption, PromptIcon icon,
                 unsigned helpId = 0) override;
    bool AskYesNo(QWidget* parent, const QString& text, const QString& caption,
                  PromptDefault defaultButton) override;
    // Opens where the user last left it in this run, if anywhere.
    std::optional<QString> ChooseSaveFile(QWidget* parent, const ChooserPlaces& places) override;

private:
    std::function<void(unsigned)> m_help;
    QString m_lastFolder;  // where the chooser was left, for its next opening
};

// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "dialog_fixture.h"

#include <QApplication>
#include <QTimer>
#include <QTest>

namespace {
// A null parent gives windowVisible false, as for a box raised before there is a window.
// defaultButton is not set here, so it stays Yes until the caller changes it.
PromptRecord Record(QWidget* parent, const QString& text, const QString& caption, PromptIcon icon,
                    unsigned helpId)
{
    QWidget* window = parent ? parent->window() : nullptr;
    return {text, caption, icon, helpId, window && window->isVisible(), parent};
}
}  // namespace

void FakePrompts::Message(QWidget* parent, const QString& text, const QString& caption,
                          PromptIcon icon, unsigned helpId)
{
    messages.push_back(Record(parent, text, caption, icon, helpId));
}

bool FakePrompts::AskYesNo(QWidget* parent, const QString& text, const QString& caption,
                           PromptDefault defaultButton)
{
    questions.push_back(Record(parent, text, caption, PromptIcon::None, 0));
    questions.back().defaultButton = defaultButton;
    // An unscripted question is still recorded, then answered No.
    if (answers.empty())
        return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

std::optional<QString> FakePrompts::ChooseSaveFile(QWidget*, const ChooserPlaces& places)
{
    // Counted before the script is consulted, so cancelled choosers count too.
    ++choosers;
    chooserPlaces.push_back(places);
    if (choices.empty())
        return std::nullopt;
    const QString choice = choices.front();
    choices.pop_front();
    // The empty entry is already popped, so it cancels this call alone: with choices {"", "a"} the
    // first call cancels and the second returns "a".
    if (choice.isEmpty())
        return std::nullopt;
    return choice;
}

QStringList FakePrompts::texts() const
{
    QStringList list;
    for (const auto& message : messages)
        list << message.text;
    return list;
}

bool FakeHelpViewer::ShowTopic(const QString& helpFile, unsigned topic)
{
    file = helpFile;
    topics.push_back(topic);
    return true;
}

DialogFixture::DialogFixture()
{
    if (!dir.isValid())
        qFatal("no temporary folder");
}

DialogServices DialogFixture::services()
{
    // Runs on the look's own thread.
    SaveLook findSaves = look;
    // The fake reads `found` without a lock from the look's thread, so fill it before a look
    // starts and leave it alone while one runs.
    if (!findSaves) {
        findSaves = [this](const std::function<void(const finder::FoundSave&)>& report, const std::atomic<bool>&) {
            ++finderRuns;
            for (const finder::FoundSave& save : found)
                report(save);
        };
    }
    const auto showFolder = [this](const QString& folder) {
        foldersShown.push_back(folder);
        return fileManagerWorks;
    };
    // The lambdas capture this fixture, so it must outlive the window; `dialog` is the last member
    // and is therefore destroyed first.
    return {prompts, help, settings, generator, kTitle, findSaves, showFolder, findSavesWait};
}

QString DialogFixture::rememberSave(const QByteArray& bytes)
{
    WriteFile(savePath(), bytes);
    settings.WriteSetting(QStringLiteral("Misc"), QStringLiteral("DiabloSavedGamePath"), savePath());
    return savePath();
}

QString DialogFixture::rememberedPath() const
{
    return settings.ReadSetting(QStringLiteral("Misc"), QStringLiteral("DiabloSavedGamePath"));
}

// Set `look` and script any start-up prompts before calling: services() copies `look`, and the
// constructor runs before the window is shown.
CReseedDlg& DialogFixture::open()
{
    dialog = std::make_unique<CReseedDlg>(services());
    dialog->show();
    QApplication::setActiveWindow(dialog.get());
    if (!QTest::qWaitForWindowActive(dialog.get()))
        qFatal("the window did not become active");
    return *dialog;
}

QLineEdit* DialogFixture::edit(const char* id) const
{
    return dialog->findChild<QLineEdit*>(QLatin1String(id));
}

QPushButton* DialogFixture::button(const QString& text) const
{
    // The text must match exactly, including any & that marks a mnemonic. qFatal does not return,
    // so the result is never null.
    for (auto* candidate : dialog->findChildren<QPushButton*>()) {
        if (candidate->text() == text)
            return candidate;
    }
    qFatal("no button %s", qPrintable(text));
}

// Call it before the code that blocks in a modal loop, whose event loop then fires the timer. With
// triesLeft 300 it looks up to 301 times, 10 ms apart, about 3 seconds.
void WhenUp(std::function<void(QWidget*)> act, int triesLeft)
{
    QTimer::singleShot(10, [act = std::move(act), triesLeft] {
        // The popup is tried first, since a menu can be open over a modal window.
        QWidget* up = QApplication::activePopupWidget();
        if (!up)
            up = QApplication::activeModalWidget();
        if (up && up->isVisible())
            act(up);
        else if (triesLeft > 0)
            WhenUp(act, triesLeft - 1);
    });
}

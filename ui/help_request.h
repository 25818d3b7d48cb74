// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class Prompts;
class QWidget;

// Something that shows a topic of the help file.
class HelpViewer {
public:
    virtual ~HelpViewer() = default;
    virtual bool ShowTopic(const QString& helpFile, unsigned topic) = 0;
};

// Linux has no viewer for the classic help files.
class NoHelpViewer : public HelpViewer {
public:
    bool ShowTopic(const QString&, unsigned) override { return false; }
};

// F1: asks the viewer for a topic and says so when it cannot start.
class HelpRequest {
public:
    HelpRequest(HelpViewer& viewer, Prompts& prompts, QString helpFile, QString title);
    void Request(QWidget* over, unsigned topic);

private:
    HelpViewer& m_viewer;
    Prompts& m_prompts;
    QString m_helpFile;
    QString m_title;
};

// Topics a window answers with: its template number on top of this.
inline constexpr unsigned kDialogHelpBase = 0x20000;

// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/help_request.h"

#include "ui/prompts.h"

// Passes a help topic to the viewer and, when that returns false, shows a warning over the asking
// window; viewer and prompts must outlive this object.
HelpRequest::HelpRequest(HelpViewer& viewer, Prompts& prompts, QString helpFile, QString title)
    : m_viewer(viewer), m_prompts(prompts), m_helpFile(std::move(helpFile)), m_title(std::move(title))
{
}

void HelpRequest::Request(QWidget* over, unsigned topic)
{
    if (!m_viewer.ShowTopic(m_helpFile, topic))
        m_prompts.Message(over, QStringLiteral("Failed to launch help."), m_title, PromptIcon::Warning);
}

// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/save_path_line.h"

#include <QFontMetrics>

namespace {

// Shows a save's path and optional label on one line, shortening only the path. The two stored
// strings stay whole; construction, a new label and each resize go through Fit, which derives the
// shown text from them afresh.
const QString kWithLabel = QStringLiteral("%1 (%2)");

}  // namespace

SavePathLine::SavePathLine(QString fullPath, QWidget* parent) : QLabel(parent), m_fullPath(std::move(fullPath))
{
    setObjectName(QStringLiteral("IDC_SAVE_PATH"));
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    Fit();
}

void SavePathLine::SetFoundLabel(const QString& label)
{
    m_foundLabel = label;
    Fit();
}

QString SavePathLine::WholeText() const
{
    // Both values go into one arg call, so a path that itself contains %2 is not taken for a place
    // marker.
    return m_foundLabel.isEmpty() ? m_fullPath : kWithLabel.arg(m_fullPath, m_foundLabel);
}

QSize SavePathLine::minimumSizeHint() const
{
    // Any width will do: the path is cut to fit.
    return {fontMetrics().averageCharWidth() * 12, QLabel::minimumSizeHint().height()};
}

void SavePathLine::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    Fit();
}

void SavePathLine::Fit()
{
    const QFontMetrics metrics = fontMetrics();
    const QString whole = WholeText();
    setToolTip(whole);
    setAccessibleName(whole);
    if (metrics.horizontalAdvance(whole) <= contentsRect().width()) {
        setText(whole);
        return;
    }
    // The label whole, the path cut in its middle.
    const int labelWidth = m_foundLabel.isEmpty() ? 0 : metrics.horizontalAdvance(kWithLabel.arg(QString(), m_foundLabel));
    // labelWidth includes the space and brackets: at 300 pixels with 80 for the label, the path
    // gets 220. A label wider than the line leaves 0, not a negative width.
    const QString path = metrics.elidedText(m_fullPath, Qt::ElideMiddle, std::max(0, contentsRect().width() - labelWidth));
    setText(m_foundLabel.isEmpty() ? path : kWithLabel.arg(path, m_foundLabel));
}

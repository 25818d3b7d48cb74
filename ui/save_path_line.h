// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// One line naming a save: its full path, cut in the middle where it does
// not fit (the file name at the end always shows), then the label the look
// for saves gives it, once that is known.

#include <QLabel>

class SavePathLine : public QLabel {
public:
    SavePathLine(QString fullPath, QWidget* parent);

    void SetFoundLabel(const QString& label);
    // The line as it would read with room enough.
    QString WholeText() const;

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Fit();

    QString m_fullPath;
    QString m_foundLabel;
};

// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The floor for start-up and idle measurements: a bare QDialog, with a single
// label or a single focused line edit when built with WITH_LABEL or
// WITH_LINE_EDIT.

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Baseline"));
    dialog.resize(380, 317);
#if defined(WITH_LABEL)
    auto* label = new QLabel(QStringLiteral("Complete File and Path to Game00.Sav"), &dialog);
    label->move(10, 10);
#elif defined(WITH_LINE_EDIT)
    auto* edit = new QLineEdit(&dialog);
    edit->move(10, 10);
    edit->setFocus();
#endif
    return dialog.exec();
}

// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The floor for start-up and idle measurements: a bare QDialog, with a single
// label or a single focused line edit when built with WITH_LABEL or
// WITH_LINE_EDIT, or with WITH_CONTROLS the main window's fifteen controls,
// texts and sizes and nothing else: no settings, no save file, no icon, no
// validators, shortcuts or handlers.

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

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
#elif defined(WITH_CONTROLS)
    // As the main window lays them out on the benchmark's screen, in tab order.
    dialog.setWindowTitle(QStringLiteral("Lanternmoss/Reseed Utility"));
    dialog.setFixedSize(380, 317);
    const auto edit = [&](const QString& text, int x, int y, int w, int h) {
        auto* control = new QLineEdit(text, &dialog);
        control->setGeometry(x, y, w, h);
        return control;
    };
    const auto button = [&](const QString& text, int x, int y, int w, int h) {
        auto* control = new QPushButton(text, &dialog);
        control->setGeometry(x, y, w, h);
        return control;
    };
    const auto label = [&](const QString& text, int x, int y, int w, int h) {
        (new QLabel(text, &dialog))->setGeometry(x, y, w, h);
    };
    QLineEdit* path = edit(QStringLiteral("/tmp/lanternmoss-bench.XXXXXX/Game00.sav"), 9, 35, 263, 25);
    button(QStringLiteral("Browse"), 280, 35, 88, 25);
    button(QStringLiteral("Reset"), 9, 245, 88, 25);
    edit(QStringLiteral("0"), 9, 131, 263, 25);
    label(QStringLiteral("Complete File and Path to Game00.Sav"), 9, 9, 236, 14);
    label(QStringLiteral("Random Number Seed for Dungeon Layout"), 9, 70, 259, 14);
    button(QStringLiteral("Randomize"), 280, 131, 88, 25);
    label(QStringLiteral("(Acceptable values are 0 through 4,294,967,295)"), 9, 88, 297, 14);
    label(QStringLiteral("Press 'R' in Diablo to display the current seed."), 9, 105, 277, 18);
    edit(QString(), 9, 184, 263, 25);
    label(QStringLiteral("Character Name"), 9, 166, 99, 14);
    edit(QStringLiteral("Dungeon can be reset."), 9, 282, 359, 25)->setReadOnly(true);
    button(QStringLiteral("Exit"), 280, 245, 88, 25);
    button(QStringLiteral("Reload"), 147, 245, 88, 25)->setDefault(true);
    label(QStringLiteral("Do not reset your character if he is in the dungeon!"), 9, 219, 359, 16);
    path->setFocus();
#endif
    return dialog.exec();
}

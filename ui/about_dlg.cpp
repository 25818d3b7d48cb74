// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/about_dlg.h"

#include "ui/dialog_units.h"
#include "ui/help_request.h"
#include "ui/program_icon.h"
#include "ui/window_placement.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

// Lays out a fixed-size box by hand: positions are given in dialog units and turned into pixels
// for the dialog's font, with no layout object to move things later. The constructor places the
// icon, the lines of text and the OK button, which closes the box as accepted. After that the key
// handler turns a plain F1 into a help request and leaves other keys to QDialog.
CAboutDlg::CAboutDlg(DialogServices services, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                  | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_services(std::move(services))
{
    setWindowTitle(QStringLiteral("About Lanternmoss"));
    CentreWithFrame(this);  // over the main window
    const DialogUnits units(font());
    setFixedSize(units.X(217), units.Y(60));

    const auto text = [&](const QString& line, int x, int y, int w, int h) {
        auto* label = new QLabel(line, this);
        label->setTextFormat(Qt::PlainText);
        label->setGeometry(units.TextRect(line, font(), x, y, w, h, units.X(176)));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    };

    auto* icon = new QLabel(this);
    icon->setGeometry(units.Rect(11, 17, 18, 20));
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Asked for at the screen's pixel ratio: at 2.0 the pixmap can hold 64 by 64 pixels and still
    // covers 32 by 32 in the label.
    icon->setPixmap(ProgramIcon().pixmap(QSize(32, 32), devicePixelRatioF()));
    icon->setAccessibleName(QStringLiteral("Lanternmoss"));

    text(QStringLiteral("Lanternmoss Version 1.6"), 40, 10, 119, 8);
    text(QStringLiteral("Keep a copy of your saves."), 39, 42, 119, 8);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(units.Rect(178, 7, 32, 14));
    ok->setDefault(true);
    ok->setAutoDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    text(QStringLiteral("Written by"), 40, 18, 48, 8);
    text(QStringLiteral("the Lanternmoss"), 39, 26, 67, 8);
    text(QStringLiteral("team, for Diablo players."), 39, 34, 110, 8);
    ok->setFocus();
}

void CAboutDlg::keyPressEvent(QKeyEvent* event)
{
    // F1 with Shift or Ctrl held is not taken here.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        m_services.help.Request(this, kDialogHelpBase + IDD_ABOUTBOX);
        return;
    }
    QDialog::keyPressEvent(event);
}

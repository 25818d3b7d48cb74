// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/program_icon.h"

QIcon ProgramIcon()
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/lanternmoss/icon-16.xpm"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/lanternmoss/icon-32.xpm"), QSize(32, 32));
    icon.addFile(QStringLiteral(":/lanternmoss/icon-64.xpm"), QSize(64, 64));
    return icon;
}

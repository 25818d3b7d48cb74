// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/app_names.h"

AppNames WorkOutAppNames(const QString& programPath)
{
    // Only a dot in the file name itself starts an extension.
    const qsizetype nameStart = programPath.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = programPath.lastIndexOf(QLatin1Char('.'));
    const QString withoutExtension = dot >= nameStart ? programPath.left(dot) : programPath;

    AppNames names;
    names.baseName = withoutExtension.mid(nameStart);
    names.title = names.baseName;
    names.helpFilePath = withoutExtension + QStringLiteral(".HLP");
    names.settingsFileName = names.baseName + QStringLiteral(".INI");
    return names;
}

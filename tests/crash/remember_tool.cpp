// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Remembers a save's path as the window does when it opens one, for the
// power-cut test, which records the settings write under strace.
//
//   remember_tool PATH   exit 0 when written, 1 when not

#include "settings/settings_store.h"

#include <QFile>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: remember_tool PATH\n");
        return 2;
    }
    SettingsStore settings(SettingsStore::DefaultFilePath(QStringLiteral("lanternmoss.INI")));
    return settings.RememberSavePath(QFile::decodeName(argv[1])) ? 0 : 1;
}

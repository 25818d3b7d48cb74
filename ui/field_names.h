// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// The name field's label in the main window, and the heading of the names
// in the backups window: the same words, so the user knows them for one.
inline QString CharacterNameText() { return QStringLiteral("Character Name"); }

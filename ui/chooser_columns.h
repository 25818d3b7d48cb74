// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The chooser's detail view: each column as wide as what it shows, the
// chooser wide enough for them all, and a save's type named as a save
// rather than after the statistics files that share its ending.

class QFileDialog;

inline constexpr const char* kSaveTypeName = "Diablo save";

void FitColumns(QFileDialog& dialog);

// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Where the save-file chooser opens, and the Save folders it offers in its
// side bar.

#include <QList>
#include <QString>

#include <chrono>
#include <vector>

class SaveSearch;
namespace finder {
struct FoundSave;
}

struct ChooserPlace {
    QString folder;
    QString label;  // tells it apart from the other places
};

struct ChooserPlaces {
    QString startFolder;
    QList<ChooserPlace> saveFolders;  // newest save first
    // The look still going on when the chooser opens; each Save folder it
    // finds joins the side bar.
    SaveSearch* later = nullptr;
};

// How long the chooser waits to learn whether a folder to open in answers:
// one on a mount whose server has stopped would hold the chooser for good.
inline constexpr std::chrono::milliseconds kStartFolderDeadline{100};

// Whether the folder exists and answers in time.
bool IsAnsweringFolder(const QString& folder);

// The Save folder of a save found, and its label.
ChooserPlace PlaceOf(const finder::FoundSave& save);

// The folder of the current path when that folder exists; otherwise the
// Save folder of the newest save found; otherwise the home folder. The
// chooser itself prefers the folder the user last went to in it.
ChooserPlaces PlacesForChooser(const QString& currentPath, const std::vector<finder::FoundSave>& found);

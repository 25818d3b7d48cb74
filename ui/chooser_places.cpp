// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/chooser_places.h"

#include "fileio/folder_probe.h"
#include "finder/found_save.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Turns the saves found into side-bar places and picks the folder the chooser opens in, converting
// between the file layer's byte paths and Qt's strings.
ChooserPlace PlaceOf(const finder::FoundSave& save)
{
    return {QFileInfo(QFile::decodeName(save.path.c_str())).absolutePath(), QString::fromStdString(save.label)};
}

bool IsAnsweringFolder(const QString& folder)
{
    return savefile::IsAnsweringFolder(QFile::encodeName(folder).toStdString(), kStartFolderDeadline);
}

ChooserPlaces PlacesForChooser(const QString& currentPath, const std::vector<finder::FoundSave>& found)
{
    ChooserPlaces places;
    for (const finder::FoundSave& save : found)
        places.saveFolders.append(PlaceOf(save));

    // Only this folder is probed, and an empty path skips the probe and its wait of up to 100 ms.
    const QFileInfo current(currentPath);
    if (!currentPath.isEmpty() && IsAnsweringFolder(current.absolutePath()))
        places.startFolder = current.absolutePath();
    else if (!places.saveFolders.isEmpty())
        places.startFolder = places.saveFolders.constFirst().folder;
    else
        places.startFolder = QDir::homePath();
    // `later` is still null here.
    return places;
}

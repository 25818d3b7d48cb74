// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// The one setting the program keeps between runs lives in an INI file named
// after the program, in the user's configuration folder.
class SettingsStore {
public:
    explicit SettingsStore(QString filePath);

    // Where the settings file of that name lives for this user.
    static QString DefaultFilePath(const QString& settingsFileName);

    const QString& filePath() const { return m_filePath; }

    // The stored value, or the empty text when the file, section or key is missing.
    QString ReadSetting(const QString& section, const QString& key) const;
    bool WriteSetting(const QString& section, const QString& key, const QString& value);

    // The save's path, kept as DiabloSavedGamePath in [Misc]; empty when none is.
    QString RememberedSavePath() const;
    bool RememberSavePath(const QString& path);

    // The link or file of another user's that keeps the file from being
    // read or written, or the empty text.
    QString AnothersOnTheWay() const;

private:
    QString m_filePath;
};

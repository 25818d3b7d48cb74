// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "settings/settings_store.h"

#include "fileio/user_folders.h"
#include "settings/profile_file.h"

#include <QFile>

namespace {
// Stored values come back cut to what the classic 4096-byte buffer held.
constexpr qsizetype kMaxValueLength = 4095;

const QString kSaveSection = QStringLiteral("Misc");
const QString kSavePathKey = QStringLiteral("DiabloSavedGamePath");
}

SettingsStore::SettingsStore(QString filePath) : m_filePath(std::move(filePath)) {}

QString SettingsStore::DefaultFilePath(const QString& settingsFileName)
{
    // $XDG_CONFIG_HOME when absolute, else ~/.config, as Qt's standard
    // paths say, without their machinery at every start.
    return QFile::decodeName(savefile::XdgFolder("XDG_CONFIG_HOME", ".config").c_str()) + QLatin1Char('/')
        + settingsFileName;
}

// Values are kept in the file-name encoding, so that a path comes back as
// the same bytes.
QString SettingsStore::ReadSetting(const QString& section, const QString& key) const
{
    const auto text = profile::ReadFile(QFile::encodeName(m_filePath).toStdString());
    if (!text)
        return {};
    const auto value = profile::ReadValue(*text, section.toStdString(), key.toStdString());
    return value ? QFile::decodeName(value->c_str()).left(kMaxValueLength) : QString();
}

bool SettingsStore::WriteSetting(const QString& section, const QString& key, const QString& value)
{
    const std::string path = QFile::encodeName(m_filePath).toStdString();
    const auto text = profile::ReadFile(path);
    if (!text && QFile::exists(m_filePath))
        return false;  // a file we cannot read is not ours to replace
    const std::string current = text.value_or(std::string());
    const auto changed = profile::WithValue(current, section.toStdString(), key.toStdString(),
                                            QFile::encodeName(value).toStdString());
    if (!changed)
        return false;  // a value no line can hold: the old one stays
    profile::RemoveLeftovers(path, current, section.toStdString(), key.toStdString());
    return profile::WriteFile(path, *changed);
}

QString SettingsStore::RememberedSavePath() const
{
    return ReadSetting(kSaveSection, kSavePathKey);
}

QString SettingsStore::AnothersOnTheWay() const
{
    const auto found = profile::AnothersOnTheWay(QFile::encodeName(m_filePath).toStdString());
    return found ? QFile::decodeName(found->c_str()) : QString();
}

bool SettingsStore::RememberSavePath(const QString& path)
{
    return WriteSetting(kSaveSection, kSavePathKey, path);
}

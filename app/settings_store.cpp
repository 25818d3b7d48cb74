// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/settings_store.h"

#include <QSettings>
#include <QStandardPaths>

namespace {
// Stored values come back cut to what the classic 4096-byte buffer held.
constexpr qsizetype kMaxValueLength = 4095;
}

SettingsStore::SettingsStore(QString filePath) : m_filePath(std::move(filePath)) {}

QString SettingsStore::DefaultFilePath(const QString& settingsFileName)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QLatin1Char('/') + settingsFileName;
}

QString SettingsStore::ReadSetting(const QString& section, const QString& key) const
{
    const QSettings settings(m_filePath, QSettings::IniFormat);
    // A missing file or key gives an empty string, the same as a stored empty value. Only reading
    // cuts: a value of 5000 UTF-16 units is written whole and comes back as its first 4095.
    return settings.value(section + QLatin1Char('/') + key).toString().left(kMaxValueLength);
}

bool SettingsStore::WriteSetting(const QString& section, const QString& key, const QString& value)
{
    QSettings settings(m_filePath, QSettings::IniFormat);
    settings.setValue(section + QLatin1Char('/') + key, value);
    // setValue() only changes memory; writing out here lets status() below report a failed write,
    // which would otherwise come after the result was returned.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

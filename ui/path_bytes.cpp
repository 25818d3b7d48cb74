// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/path_bytes.h"

#include <QFile>

// Encodes the path, then decodes it again to prove that nothing was lost.
std::optional<std::string> PathToBytes(const QString& path)
{
    // U+FFFD survives a UTF-8 round trip, so it needs its own test.
    if (path.contains(QChar::ReplacementCharacter))
        return std::nullopt;
    const QByteArray bytes = QFile::encodeName(path);
    if (QFile::decodeName(bytes) != path)
        return std::nullopt;
    return bytes.toStdString();
}

// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <optional>
#include <string>

// The bytes of a path as the file system spells it. Nothing when the text
// cannot name a file exactly: it holds U+FFFD, the mark that bytes which did
// not decode (a name that is not UTF-8) were replaced, or characters that the
// file names' encoding cannot carry. Turning such text into bytes would name
// another file, so it names none.
std::optional<std::string> PathToBytes(const QString& path);

// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Small files read whole, and bytes written whole: the loops around read()
// and write() that every small file of the program needs.

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace savefile {

// The bytes of a regular file of at most `limit` bytes; nothing when it is
// missing, not a regular file, larger, or cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t limit);
// The same, saying why not: 0, or the error (EFBIG when larger, EINVAL when
// not a regular file).
int ReadWholeFile(const std::string& path, std::size_t limit, std::string& text);

// The rest of an open file, read up to its end: 0, or the error (EFBIG when
// it holds more than `limit` bytes).
int ReadToEnd(int fd, std::size_t limit, std::string& text);

// Writes all of the bytes at the descriptor's position. Returns 0 or the
// error; a write that makes no progress counts as a full disk.
int WriteWhole(int fd, std::span<const char> bytes);

}  // namespace savefile

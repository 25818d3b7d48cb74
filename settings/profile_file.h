// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A profile (INI) file read and written the way profile files work: a
// key's value is the raw text after the first '=' of its line in its
// section, section and key names match in any letter case, and a write
// replaces that one line and leaves every other byte of the file alone.
// Plain C++ and POSIX, so it can be tested on text and files alone.

#include <optional>
#include <string>
#include <string_view>

namespace profile {

// The value of `key` in `section`, with the blanks around it trimmed and one
// pair of matching quotes around it taken off; nothing when the section or
// the key is missing. Nothing else is unescaped.
std::optional<std::string> ReadValue(std::string_view text, std::string_view section, std::string_view key);

// The text with `key` in `section` set to `value`: its line replaced, or the
// key added at the end of its section, or the section added at the end.
// Everything else stays byte for byte, a byte order mark included. A value
// with blanks at either end, or already in quotes, is stored in quotes, so
// that it reads back unchanged. Nothing for a value that holds a line break
// or a NUL, which no line can hold.
std::optional<std::string> WithValue(std::string_view text, std::string_view section, std::string_view key,
                                     std::string_view value);

// The file's bytes; nothing when it is missing or not a readable regular file.
std::optional<std::string> ReadFile(const std::string& path);

// The link or file on the way from the path to the file it names that
// belongs to another user (not root): the reason neither call above uses it.
std::optional<std::string> AnothersOnTheWay(const std::string& path);

// Replaces the file's bytes safely: written to a temporary file in the same
// folder (".NAME.XXXXXX", locked while written), synced, then renamed over
// the file, so a crash leaves either the old file or the new one. Missing
// folders are created. A link is written through to the file it names, also
// one not made yet, and an existing file keeps its permissions. A file
// without a write permission bit is left as it is, also by root. Returns
// whether it worked.
bool WriteFile(const std::string& path, std::string_view bytes);

// Whether `leftover` is what a write of `key` in `section` to the file that
// now holds `current` left when it was killed: that text with the key's line
// set, cut anywhere.
bool IsCutWriteOf(std::string_view leftover, std::string_view current, std::string_view section,
                  std::string_view key);

// Removes the temporary files that killed writes of `key` left next to the
// file at `path`, which holds `current`; only those that no write holds and
// that hold such a cut write.
void RemoveLeftovers(const std::string& path, std::string_view current, std::string_view section,
                     std::string_view key);

}  // namespace profile

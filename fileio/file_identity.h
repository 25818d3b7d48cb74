// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What tells one file from every other, however it is reached (a linked
// folder, a bind mount, a relative path) and whatever device number its file
// system has today: the inode number with the file's birth time. Where the
// file system keeps no birth time (FUSE, NFS), the file's real path, links
// resolved, stands in for it.

#include <cstdint>
#include <string>

namespace savefile {

struct FileIdentity {
    std::uint64_t inode = 0;
    std::int64_t birthSeconds = 0;  // both zero: the file system keeps no birth time
    std::uint32_t birthNanoseconds = 0;
    std::uint64_t realPathHash = 0;

    bool HasBirthTime() const { return birthSeconds != 0 || birthNanoseconds != 0; }
    // Whether the two name one file, as far as can be told.
    bool SameFile(const FileIdentity& other) const;
};

// The identity of the open file. Its real path is what the kernel says the
// descriptor names.
FileIdentity IdentityOf(int fd);

// 64-bit FNV-1a of a path's bytes.
std::uint64_t HashPath(const std::string& path);

}  // namespace savefile

// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fileio/file_identity.h"

#include <array>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace savefile {

// Builds an identity from an open descriptor and compares two of them. IdentityOf leaves zeros
// where a look-up fails, and SameFile takes a zero inode or path hash as unknown, never as a
// match. The path hash decides only when either side lacks a birth time.
bool FileIdentity::SameFile(const FileIdentity& other) const
{
    // Zero is what a failed look-up leaves: it names no file.
    if (inode == 0 || inode != other.inode)
        return false;
    // A freed inode number can be given to a new file, so equal inodes alone are not enough.
    if (HasBirthTime() && other.HasBirthTime())
        return birthSeconds == other.birthSeconds && birthNanoseconds == other.birthNanoseconds;
    return realPathHash != 0 && realPathHash == other.realPathHash;
}

FileIdentity IdentityOf(int fd)
{
    FileIdentity identity;
    struct statx info {};
    if (statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &info) == 0) {
        identity.inode = info.stx_ino;
        if (info.stx_mask & STATX_BTIME) {
            identity.birthSeconds = info.stx_btime.tv_sec;
            identity.birthNanoseconds = info.stx_btime.tv_nsec;
        }
    }
    std::array<char, 4096> target{};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), target.data(), target.size());
    // readlink adds no terminator, so the length bounds the string; on failure the hash stays 0.
    if (length > 0)
        identity.realPathHash = HashPath(std::string(target.data(), static_cast<std::size_t>(length)));
    return identity;
}

std::uint64_t HashPath(const std::string& path)
{
    std::uint64_t hash = 0xCBF29CE484222325;
    for (const char c : path) {
        // Without the cast, a negative char would sign-extend and flip the hash's upper bits.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001B3;
    }
    return hash;
}

}  // namespace savefile

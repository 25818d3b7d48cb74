// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fileio/same_content.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace savefile {

namespace {

// Where the file's next data starts at or after `at`; `at` itself where the
// file system cannot tell.
off_t NextData(int fd, off_t at, off_t size)
{
    const off_t data = lseek(fd, at, SEEK_DATA);
    if (data >= 0)
        return data;
    return errno == ENXIO ? size : at;
}

// Where the data at `at` ends: the next hole, or the end of the file.
off_t NextHole(int fd, off_t at, off_t size)
{
    const off_t hole = lseek(fd, at, SEEK_HOLE);
    return hole >= 0 ? std::min(hole, size) : size;
}

bool ReadFully(int fd, char* into, std::size_t size, off_t at)
{
    for (std::size_t done = 0; done < size;) {
        const ssize_t got = pread(fd, into + done, size - done, at + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

bool SameContent(int a, int b)
{
    struct stat infoA {};
    struct stat infoB {};
    if (fstat(a, &infoA) != 0 || fstat(b, &infoB) != 0 || infoA.st_size != infoB.st_size)
        return false;
    const off_t size = infoA.st_size;
    std::vector<char> bytesA(64 * 1024);
    std::vector<char> bytesB(bytesA.size());
    for (off_t at = 0; at < size;) {
        const off_t start = std::min(NextData(a, at, size), NextData(b, at, size));
        if (start >= size)
            break;
        // Up to where neither holds data any more.
        const off_t dataEnd = std::max(NextHole(a, start, size), NextHole(b, start, size));
        const auto chunk = static_cast<std::size_t>(std::min<off_t>(bytesA.size(), dataEnd - start));
        if (!ReadFully(a, bytesA.data(), chunk, start) || !ReadFully(b, bytesB.data(), chunk, start)
            || std::memcmp(bytesA.data(), bytesB.data(), chunk) != 0)
            return false;
        at = start + static_cast<off_t>(chunk);
    }
    return true;
}

}  // namespace savefile

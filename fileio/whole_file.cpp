// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fileio/whole_file.h"

#include "fileio/fd_closer.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace savefile {

// Reads a small regular file into a string and writes a block of bytes out in full, repeating
// calls that a signal interrupted. The ReadWholeFile that returns an optional wraps the other one,
// which opens and checks the file and leaves the loop to ReadToEnd. Errors come back as errno
// values with 0 for success, and after a failure text may hold part of the file.
std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t limit)
{
    std::string text;
    if (ReadWholeFile(path, limit, text) != 0)
        return std::nullopt;
    return text;
}

int ReadWholeFile(const std::string& path, std::size_t limit, std::string& text)
{
    text.clear();
    // Non-blocking, so that a FIFO planted at the path cannot hold us up.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno;
    const FdCloser closer(fd);
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return errno;
    if (!S_ISREG(info.st_mode))
        return EINVAL;
    if (static_cast<std::size_t>(info.st_size) > limit)
        return EFBIG;
    text.reserve(static_cast<std::size_t>(info.st_size));
    return ReadToEnd(fd, limit, text);
}

int ReadToEnd(int fd, std::size_t limit, std::string& text)
{
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > limit)
            return EFBIG;  // it grew while read
    }
}

int WriteWhole(int fd, std::span<const char> bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        // write() may take only part of what it is given, so each pass offers the rest: if 60 of
        // 100 bytes are taken, the next call gets 40 from offset 60.
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return put == 0 || done > 0 ? ENOSPC : errno;
        done += static_cast<std::size_t>(put);
    }
    return 0;
}

}  // namespace savefile

// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fileio/sparse_copy.h"

#include <array>
#include <cerrno>

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace savefile {

namespace {

// Plain reads and writes, for where the kernel cannot copy between the two.
int CopyByHand(int from, int to, off_t at, off_t length)
{
    std::array<char, 64 * 1024> buffer;
    while (length > 0) {
        const auto want = static_cast<size_t>(std::min<off_t>(length, buffer.size()));
        const ssize_t got = pread(from, buffer.data(), want, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;  // the file ended early; the length is set afterwards
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = pwrite(to, buffer.data() + done, static_cast<size_t>(got - done), at + done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return put == 0 ? ENOSPC : errno;
            done += put;
        }
        at += got;
        length -= got;
    }
    return 0;
}

int CopyRange(int from, int to, off_t at, off_t length)
{
    off_t in = at;
    off_t out = at;
    while (length > 0) {
        const ssize_t copied = copy_file_range(from, &in, to, &out, static_cast<size_t>(length), 0);
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL))
            return CopyByHand(from, to, in, length);
        if (copied < 0)
            return errno;
        if (copied == 0)
            return 0;
        length -= copied;
    }
    return 0;
}

}  // namespace

int CopySparse(int from, int to)
{
    struct stat info {};
    if (fstat(from, &info) != 0)
        return errno;
    if (ioctl(to, FICLONE, from) == 0)
        return 0;

    const off_t size = info.st_size;
    for (off_t at = 0; at < size;) {
        off_t data = lseek(from, at, SEEK_DATA);
        off_t hole = size;
        if (data < 0 && errno == ENXIO)
            break;  // only a hole is left
        if (data < 0 && errno != EINVAL)
            return errno;
        if (data < 0) {
            data = at;  // no hole finding here: copy everything
        } else if (const off_t end = lseek(from, data, SEEK_HOLE); end >= 0) {
            hole = std::min(end, size);
        }
        if (data >= size)
            break;
        if (const int error = CopyRange(from, to, data, hole - data); error != 0)
            return error;
        at = hole;
    }
    // The trailing hole, if any, and a file that shrank meanwhile.
    struct stat copied {};
    if (fstat(to, &copied) != 0)
        return errno;
    if (copied.st_size != size && ftruncate(to, size) != 0)
        return errno;
    return 0;
}

}  // namespace savefile

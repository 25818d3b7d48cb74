// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool g_outputClosed = false;

bool IsClosed(int descriptor)
{
    return fcntl(descriptor, F_GETFD) == -1 && errno == EBADF;
}

}  // namespace

void GuardStandardStreams()
{
    for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (!IsClosed(descriptor))
            continue;
        if (descriptor == STDOUT_FILENO)
            g_outputClosed = true;
        // The lowest free number is this one, as those below it are open.
        const int null = open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null != descriptor && null != -1)
            close(null);  // cannot happen; never leave a stray descriptor
    }
}

bool WriteStandardOutput(const QByteArray& text)
{
    int error = EBADF;
    if (!g_outputClosed) {
        const bool written = std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout) == std::size_t(text.size());
        if (std::fflush(stdout) == 0 && written)
            return true;
        error = errno;
    }
    std::fprintf(stderr, "lanternmoss: write error: %s\n", std::strerror(error));
    return false;
}

// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/stuck_threads.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <dirent.h>
#include <sys/syscall.h>

namespace {

// The calls that ask a file system about names and folders, and wait for
// its answer however long it takes (FUSE and NFS wait interruptibly, so a
// thread's run state does not tell).
constexpr std::array kFileSystemCalls{
#ifdef SYS_open
    long{SYS_open},
#endif
#ifdef SYS_stat
    long{SYS_stat},
#endif
#ifdef SYS_lstat
    long{SYS_lstat},
#endif
#ifdef SYS_access
    long{SYS_access},
#endif
#ifdef SYS_readlink
    long{SYS_readlink},
#endif
#ifdef SYS_getdents
    long{SYS_getdents},
#endif
#ifdef SYS_newfstatat
    long{SYS_newfstatat},
#endif
    long{SYS_openat},      long{SYS_getdents64}, long{SYS_statx},     long{SYS_faccessat},
    long{SYS_readlinkat},  long{SYS_fstat},      long{SYS_statfs},    long{SYS_fstatfs},
    long{SYS_getxattr},    long{SYS_lgetxattr},  long{SYS_fgetxattr}, long{SYS_listxattr},
    long{SYS_llistxattr},
};

}  // namespace

bool AnyThreadStuckInKernel()
{
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return false;
    bool stuck = false;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string path = std::string("/proc/self/task/") + entry->d_name + "/syscall";
        FILE* file = std::fopen(path.c_str(), "re");
        if (!file)
            continue;
        // The number of the call a thread is blocked in, or "running".
        char line[256] = {};
        const std::size_t got = std::fread(line, 1, sizeof line - 1, file);
        std::fclose(file);
        char* end = nullptr;
        const long call = std::strtol(line, &end, 10);
        if (got > 0 && end != line && std::ranges::find(kFileSystemCalls, call) != kFileSystemCalls.end())
            stuck = true;
    }
    closedir(tasks);
    return stuck;
}

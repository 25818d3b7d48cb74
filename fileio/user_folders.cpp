// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fileio/user_folders.h"

#include "fileio/fd_closer.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace savefile {

std::string ParentOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return home;
    if (const passwd* user = getpwuid(getuid()); user && user->pw_dir)
        return user->pw_dir;
    return {};
}

std::string XdgFolder(const char* variable, const char* fallback)
{
    if (const char* value = std::getenv(variable); value && *value == '/')
        return value;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/" + fallback;
}

int MakeFolders(const std::string& path)
{
    if (!path.starts_with('/'))
        return ENOENT;
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) == 0) {
            // A new folder's name is in its parent only once the parent is
            // synced: until then a power cut may lose it, and all inside.
            if (const int error = SyncFolder(ParentOf(folder)); error != 0)
                return error;
        } else if (errno != EEXIST) {
            return errno;
        }
        if (slash == std::string::npos)
            return 0;
    }
}

std::optional<FailureCause> OwnershipFault(const struct stat& info)
{
    if (info.st_uid != geteuid())
        return FailureCause::OwnedByAnother;
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return FailureCause::WritableByOthers;
    return std::nullopt;
}

void RequireOwnFolder(const std::string& folder)
{
    struct stat entry {};
    if (lstat(folder.c_str(), &entry) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return;  // nothing there yet to distrust
        throw IoFailure::FromErrno(errno, folder);
    }
    // A link is followed only where its owner could not be an attacker.
    if (S_ISLNK(entry.st_mode) && entry.st_uid != geteuid() && entry.st_uid != 0)
        throw IoFailure(FailureCause::OwnedByAnother, folder);
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0)
        throw IoFailure::FromErrno(errno, folder);
    if (!S_ISDIR(info.st_mode))
        return;  // no folder: what is done in it fails by itself
    if (const auto fault = OwnershipFault(info))
        throw IoFailure(*fault, folder);
}

int SyncFolder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const FdCloser closer(fd);
    return fsync(fd) == 0 ? 0 : errno;
}

}  // namespace savefile

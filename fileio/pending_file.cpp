// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fileio/pending_file.h"

#include "fileio/user_folders.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace savefile {

namespace {

// Opens the stand-in at `path`, locked and emptied. Returns the descriptor,
// or -1 with errno set: EBUSY while a running copy holds it, EAGAIN when it
// was swapped between our open and our lock.
int OpenStandIn(const std::string& path)
{
    // No O_TRUNC here: the file may belong to a running copy, so it is emptied only once the lock
    // is ours.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0)
        return -1;
    int error = 0;
    struct stat open {};
    struct stat named {};
    // The order matters. After the lock, the name is compared with the open file, because the last
    // holder may have unlinked it in between, leaving us a lock on a file without a name. Emptying
    // comes last.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        error = errno == EWOULDBLOCK ? EBUSY : errno;
    else if (fstat(fd, &open) != 0)
        error = errno;
    else if (!S_ISREG(open.st_mode))
        error = EEXIST;
    else if (lstat(path.c_str(), &named) != 0 || named.st_ino != open.st_ino || named.st_dev != open.st_dev)
        error = EAGAIN;
    else if (ftruncate(fd, 0) != 0)
        error = errno;
    if (error == 0)
        return fd;
    // Closing also drops the lock. It may change errno, so the error is put back afterwards.
    close(fd);
    errno = error;
    return -1;
}

}  // namespace

PendingFile::PendingFile(const std::string& folder, const std::string& standInName)
{
    m_fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (m_fd >= 0)
        return;
    // These errors can mean that unnamed files are not supported here. Any other, such as EACCES,
    // is final.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        m_error = errno;
        return;
    }
    const std::string standIn = folder + "/" + standInName;
    for (int attempt = 0; attempt < 3 && m_fd < 0; ++attempt) {
        m_fd = OpenStandIn(standIn);
        m_error = m_fd < 0 ? errno : 0;
        if (m_error != EAGAIN)
            break;
    }
    if (m_fd >= 0)
        m_standIn = standIn;
}

PendingFile::~PendingFile()
{
    // Unlinked before the close, while the lock still keeps other copies off the name.
    if (!m_standIn.empty())
        unlink(m_standIn.c_str());
    if (m_fd >= 0)
        close(m_fd);
}

int PendingFile::Publish(const std::string& path)
{
    if (m_fd < 0)
        return m_error != 0 ? m_error : EBADF;
    if (m_standIn.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
        return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    }
    // link fails with EEXIST where rename would replace the file.
    if (link(m_standIn.c_str(), path.c_str()) != 0)
        return errno;
    unlink(m_standIn.c_str());
    // Keeps the destructor from unlinking a file that another copy may since have made under this
    // name.
    m_standIn.clear();
    return 0;
}

int PendingFile::PublishDurably(const std::string& folder,
                                const std::function<std::string(unsigned attempt)>& nameFor, std::string& path)
{
    path = nameFor(0);
    // The content is synced before any name is given, so a name cannot outlive a crash without its
    // data.
    int error = fsync(m_fd) == 0 ? 0 : errno;
    for (unsigned attempt = 1; error == 0; ++attempt) {
        error = Publish(path);
        if (error != EEXIST)
            break;
        // If nameFor(0) is taken, nameFor(1) is next; an empty name leaves EEXIST as the result.
        const std::string next = nameFor(attempt);
        if (next.empty())
            break;
        path = next;
        error = 0;
    }
    if (error != 0)
        return error;
    error = SyncFolder(folder);
    if (error != 0)
        unlink(path.c_str());  // a name that might not survive a crash is not one to keep
    return error;
}

void RemoveStaleStandIns(const std::string& folder, const std::string& prefix)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    const int dirFd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (!name.starts_with(prefix) || !name.ends_with(".partial"))
            continue;
        const int fd = openat(dirFd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat info {};
        // Only a plain file that no running copy holds.
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlinkat(dirFd, entry->d_name, 0);
        close(fd);
    }
    // Closes dirFd as well, which belongs to the stream.
    closedir(dir);
}

}  // namespace savefile

// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fileio/open_file_scan.h"

#include "fileio/fd_closer.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace savefile {

namespace {

// Walks the numbered folders of /proc, except our own, to learn whether some process holds one
// given file through a descriptor or a mapping. IsOpenInAnotherProcess gathers what identifies the
// file into a Target once, then passes it to ProcessHoldsFile for one process after another until
// one says yes. Target compares its inode, devices, mount id and link name with the text of each
// process's fdinfo, mountinfo and maps. A process whose descriptor folder cannot be opened counts
// as not holding the file.
bool IsNumber(const char* name)
{
    // An empty name would otherwise pass the loop and count as a number.
    if (*name == '\0')
        return false;
    for (; *name; ++name) {
        if (*name < '0' || *name > '9')
            return false;
    }
    return true;
}

// closedir also closes the descriptor beneath the stream, so that one needs no closer of its own.
struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// A /proc file read whole; empty when it cannot be read.
std::string ReadProcFile(int dirFd, const char* name)
{
    const int fd = openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};
    const FdCloser closer(fd);
    std::string text;
    char buffer[16384];
    for (;;) {
        // The kernel makes these files up as they are read and hands them out in pieces, so only a
        // read of 0 bytes marks the end.
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

// The handler returns true to stop, and the result tells whether it did. A last line without a
// newline is handled too.
template <typename LineHandler> bool ForEachLine(std::string_view text, LineHandler handle)
{
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // Copied into a string because sscanf needs a terminating null, which a view into the text
        // lacks.
        const std::string line(text.substr(0, end));
        if (handle(line))
            return true;
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return false;
}

// Mount id to the device its files report, from a mountinfo table.
using MountDevices = std::unordered_map<int, dev_t>;

MountDevices ReadMountDevices(int dirFd, const char* name)
{
    MountDevices devices;
    ForEachLine(ReadProcFile(dirFd, name), [&](const std::string& line) {
        int id = 0;
        unsigned major = 0;
        unsigned minor = 0;
        // "41 28 8:3 / /home" maps mount 41 to device 8:3. The parent id, 28, is skipped and not
        // counted, hence 3 and not 4.
        if (std::sscanf(line.c_str(), "%d %*d %u:%u", &id, &major, &minor) == 3)
            devices.emplace(id, makedev(major, minor));
        return false;
    });
    return devices;
}

// Either stays empty where the kernel does not write its line, which is not the same as a value of
// 0.
struct FdInfo {
    std::optional<std::uint64_t> inode;
    std::optional<int> mountId;
};

FdInfo ParseFdInfo(const std::string& text)
{
    FdInfo info;
    ForEachLine(text, [&](const std::string& line) {
        std::uint64_t inode = 0;
        int mountId = 0;
        // The blank in the format matches the tab after the colon. Matching begins at the line's
        // start, so an "inotify ..." line that has an ino field further on is not taken.
        if (std::sscanf(line.c_str(), "ino: %" SCNu64, &inode) == 1)
            info.inode = inode;
        else if (std::sscanf(line.c_str(), "mnt_id: %d", &mountId) == 1)
            info.mountId = mountId;
        return false;
    });
    return info;
}

std::string LinkTarget(int dirFd, const char* name)
{
    char target[4096];
    const ssize_t length = readlinkat(dirFd, name, target, sizeof target);
    // readlinkat writes no terminating null, so the length must come from its result.
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

// The file looked for, as /proc names it. Its device is known two ways that
// differ on some file systems (btrfs subvolumes): either one matches.
class Target {
public:
    explicit Target(int fd)
    {
        struct stat info {};
        if (fstat(fd, &info) == 0) {
            m_inode = info.st_ino;
            m_statDevice = info.st_dev;
        }
        const std::string name = std::to_string(fd);
        const int procFd = open("/proc/self", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (procFd >= 0) {
            const FdCloser closer(procFd);
            m_mountId = ParseFdInfo(ReadProcFile(procFd, ("fdinfo/" + name).c_str())).mountId;
            m_mounts = ReadMountDevices(procFd, "mountinfo");
            m_link = LinkTarget(procFd, ("fd/" + name).c_str());
        }
        // Needs both the mount id and the table read above. Without a match the mount device stays
        // empty and equals no device.
        if (m_mountId) {
            if (const auto found = m_mounts.find(*m_mountId); found != m_mounts.end())
                m_mountDevice = found->second;
        }
    }

    bool OnDevice(dev_t device) const { return device == m_statDevice || device == m_mountDevice; }
    std::uint64_t inode() const { return m_inode; }

    // Whether the descriptor `name` in a process's fd folder is our file.
    bool IsHeldBy(int fdDir, int fdInfoDir, const char* name, int procFd,
                  std::optional<MountDevices>& processMounts) const
    {
        const FdInfo info = ParseFdInfo(ReadProcFile(fdInfoDir, name));
        if (!info.inode || !info.mountId)  // a kernel older than 5.14: compare names
            return !m_link.empty() && LinkTarget(fdDir, name) == m_link;
        // The cheapest test comes first: most descriptors can be dismissed here without a look at
        // any mount table.
        if (*info.inode != m_inode)
            return false;
        // The same inode number on the same mount is the same file, so no device needs comparing.
        if (info.mountId == m_mountId)
            return true;
        // Another mount of the same file system (a bind mount, or the
        // process lives in a container with mounts of its own).
        if (const auto found = m_mounts.find(*info.mountId); found != m_mounts.end())
            return OnDevice(found->second);
        // Read only when our own table lacks the mount, and kept by the caller for this process's
        // other descriptors.
        if (!processMounts)
            processMounts = ReadMountDevices(procFd, "mountinfo");
        const auto found = processMounts->find(*info.mountId);
        return found == processMounts->end() || OnDevice(found->second);  // unknown: say held
    }

    // Whether the process maps our file (it may have closed its descriptor).
    bool IsMappedBy(int procFd) const
    {
        // Skips the address range, permissions and offset. The device is in hex: 08:10 is major 8,
        // minor 16. Anonymous memory shows device 00:00 and inode 0, which would match a Target
        // whose fstat failed if inode 0 were not ruled out.
        return ForEachLine(ReadProcFile(procFd, "maps"), [&](const std::string& line) {
            unsigned major = 0;
            unsigned minor = 0;
            std::uint64_t inode = 0;
            return std::sscanf(line.c_str(), "%*s %*s %*s %x:%x %" SCNu64, &major, &minor, &inode) == 3
                && inode == m_inode && inode != 0 && OnDevice(makedev(major, minor));
        });
    }

private:
    std::uint64_t m_inode = 0;
    dev_t m_statDevice = 0;
    std::optional<dev_t> m_mountDevice;
    std::optional<int> m_mountId;
    MountDevices m_mounts;
    std::string m_link;
};

bool ProcessHoldsFile(int procDir, const char* pid, const Target& target)
{
    // Later lookups go through this descriptor, so they cannot reach a new process that was given
    // the same number.
    const int procFd = openat(procDir, pid, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFd < 0)
        return false;  // gone
    const FdCloser procCloser(procFd);
    const int fdDir = openat(procFd, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDir < 0)
        return false;  // not ours to look at
    DirHandle fds(fdopendir(fdDir));
    if (!fds) {
        // fdopendir takes over the descriptor only when it succeeds; after a failure it is still
        // ours to close.
        close(fdDir);
        return false;
    }
    const int fdInfoDir = openat(procFd, "fdinfo", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const FdCloser fdInfoCloser(fdInfoDir);
    // One per process, since processes can live in different mount namespaces.
    std::optional<MountDevices> processMounts;
    while (const dirent* entry = readdir(fds.get())) {
        if (IsNumber(entry->d_name) && target.IsHeldBy(fdDir, fdInfoDir, entry->d_name, procFd, processMounts))
            return true;
    }
    return target.IsMappedBy(procFd);
}

}  // namespace

bool IsOpenInAnotherProcess(int fd)
{
    const Target target(fd);
    DirHandle proc(opendir("/proc"));
    if (!proc)
        return false;
    const int procDir = dirfd(proc.get());
    const std::string self = std::to_string(getpid());
    while (const dirent* entry = readdir(proc.get())) {
        // We hold the file open ourselves, so without leaving out our own number the answer would
        // be yes each time.
        if (IsNumber(entry->d_name) && self != entry->d_name && ProcessHoldsFile(procDir, entry->d_name, target))
            return true;
    }
    return false;
}

}  // namespace savefile

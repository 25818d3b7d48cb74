// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fileio/exclusive_file.h"

#include "fileio/io_failure.h"
#include "fileio/open_file_scan.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace savefile {

namespace {

// A write lease is granted only while ours is the file's only open
// descriptor anywhere, so taking one and letting it go at once asks the
// kernel whether anybody else has the file open.
enum class LeaseAnswer { Alone, Shared, Unknown };

LeaseAnswer AskForLease(int fd)
{
    // Someone opening the file while we hold the lease would send us SIGIO,
    // whose default action ends the process.
    static const bool sigioIgnored = [] {
        struct sigaction current {};
        if (sigaction(SIGIO, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            std::signal(SIGIO, SIG_IGN);
        return true;
    }();
    (void)sigioIgnored;

    if (fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
        fcntl(fd, F_SETLEASE, F_UNLCK);
        return LeaseAnswer::Alone;
    }
    // Not the file's owner, or a file system without leases: look the slow way.
    return errno == EAGAIN ? LeaseAnswer::Shared : LeaseAnswer::Unknown;
}

}  // namespace

bool PathExists(const std::string& path)
{
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0;
}

std::optional<ExclusiveFile> ExclusiveFile::Open(const std::string& path)
{
    // Refuse anything but a regular file before opening it: opening a device
    // or a FIFO can block or have effects of its own.
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;

    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    // The path may have been swapped between the stat and the open.
    if (fstat(fd, &info) != 0) {
        close(fd);
        return std::nullopt;
    }
    ExclusiveFile file(fd, FullPath(path));
    if (!S_ISREG(info.st_mode))
        return std::nullopt;
    // Root opens any file for writing; a save nobody may write is read-only all the same.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return std::nullopt;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return std::nullopt;
    switch (AskForLease(fd)) {
    case LeaseAnswer::Alone: break;
    case LeaseAnswer::Shared: return std::nullopt;
    case LeaseAnswer::Unknown:
        if (IsOpenInAnotherProcess(fd))
            return std::nullopt;
        break;
    }
    return file;
}

std::string FullPath(const std::string& path)
{
    std::string absolute = path;
    if (!path.starts_with('/')) {
        std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
        if (!cwd)
            return path;
        absolute = std::string(cwd.get()) + "/" + path;
    }
    // ".." goes where the kernel goes: after a link, to the link's target's
    // parent. So the part up to the last ".." is resolved by the file system
    // where it can be; links after it are left as they are.
    for (std::size_t at = absolute.rfind("/.."); at != std::string::npos;
         at = at == 0 ? std::string::npos : absolute.rfind("/..", at - 1)) {
        const std::size_t end = at + 3;
        if (end != absolute.size() && absolute[end] != '/')
            continue;  // a name that starts with "..", not ".." itself
        std::unique_ptr<char, decltype(&std::free)> real(realpath(absolute.substr(0, end).c_str(), nullptr), &std::free);
        if (real)
            absolute = std::string(real.get()) + absolute.substr(end);
        break;
    }
    // What is left of "." and ".." goes by the text.
    std::vector<std::string_view> parts;
    const std::string_view text = absolute;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t slash = std::min(text.find('/', at), text.size());
        const std::string_view part = text.substr(at, slash - at);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = slash + 1;
    }
    std::string full;
    for (const std::string_view part : parts)
        full.append("/").append(part);
    return full.empty() ? "/" : full;
}

ExclusiveFile::ExclusiveFile(int fd, std::string fullPath) : m_fd(fd), m_fullPath(std::move(fullPath))
{
}

ExclusiveFile::ExclusiveFile(ExclusiveFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_fullPath(std::move(other.m_fullPath))
{
}

ExclusiveFile::~ExclusiveFile()
{
    if (m_fd >= 0)
        close(m_fd);
}

std::size_t ExclusiveFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out)
{
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = pread(m_fd, out.data() + done, out.size() - done,
                                  static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw IoFailure::FromErrno(errno, {});
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void ExclusiveFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = pwrite(m_fd, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            FailWrite(done > 0 || put == 0 ? ENOSPC : errno);  // a short write is a full disk
        done += static_cast<std::size_t>(put);
    }
}

void ExclusiveFile::FailWrite(int error)
{
    throw IoFailure::FromErrno(error, m_fullPath);
}

std::uint64_t ExclusiveFile::Size()
{
    struct stat info {};
    if (fstat(m_fd, &info) != 0)
        throw IoFailure::FromErrno(errno, {});
    return static_cast<std::uint64_t>(info.st_size);
}

void ExclusiveFile::Resize(std::uint64_t size)
{
    if (ftruncate(m_fd, static_cast<off_t>(size)) != 0)
        FailWrite(errno);
}

void ExclusiveFile::Sync()
{
    if (fdatasync(m_fd) != 0)
        FailWrite(errno);
}

void ExclusiveFile::Close()
{
    const int fd = std::exchange(m_fd, -1);
    if (fd >= 0 && close(fd) != 0 && errno != EINTR)
        throw IoFailure::FromErrno(errno, {});
}

}  // namespace savefile

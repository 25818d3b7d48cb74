// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A save file opened the one way the program opens it: for reading and
// writing, never created or truncated, and only while nobody else uses it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <sys/types.h>

namespace savefile {

// Whether the path names an existing directory entry (a folder counts).
bool PathExists(const std::string& path);

// The path made absolute against the current folder, with "." and ".."
// taken out: the part up to the last ".." as the file system resolves it,
// where it exists, the rest by the text. Other links are left as they are.
std::string FullPath(const std::string& path);

class ExclusiveFile {
public:
    // Empty when the file does not open: missing, not a regular file, not
    // writable (no write permission bit counts, for root too), locked, or
    // held open or mapped by another process (the game under Wine takes no
    // lock we could see).
    static std::optional<ExclusiveFile> Open(const std::string& path);

    ExclusiveFile(ExclusiveFile&& other) noexcept;
    ExclusiveFile& operator=(ExclusiveFile&&) = delete;
    ~ExclusiveFile();

    // Reads up to out.size() bytes at the offset; fewer only at the end of the file.
    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out);
    // Writes all of the bytes at the offset; a short write counts as a full disk.
    void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    std::uint64_t Size();
    void Resize(std::uint64_t size);
    // Makes what was written durable; a failure counts as a failed write.
    void Sync();
    void Close();

    // For copying the file whole; reads through it must not rely on its position.
    int descriptor() const { return m_fd; }
    // Absolute, but with links left as they are: the path the user gave.
    const std::string& fullPath() const { return m_fullPath; }

private:
    ExclusiveFile(int fd, std::string fullPath);
    [[noreturn]] void FailWrite(int error);

    int m_fd;
    std::string m_fullPath;
};

}  // namespace savefile

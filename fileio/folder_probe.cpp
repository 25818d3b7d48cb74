// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fileio/folder_probe.h"

#include "fileio/io_failure.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <dirent.h>
#include <sys/stat.h>

namespace savefile {

namespace {

struct Probe {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    bool listed = false;
};

// What the operation will do first: find the folder, or the parent it
// will be made in, and list it. Whether the folder itself was listed.
bool Ask(std::string folder)
{
    bool itself = true;
    struct stat info {};
    while (stat(folder.c_str(), &info) != 0 && errno == ENOENT) {
        const auto slash = folder.find_last_of('/');
        if (slash == std::string::npos || slash == 0)
            return false;
        folder.resize(slash);
        itself = false;
    }
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    readdir(dir);
    closedir(dir);
    return itself;
}

// Asks from a thread of its own, detached: one stuck in the kernel is never
// waited for, not even at exit. No answer in time: nullopt.
std::optional<bool> AskWithin(const std::string& folder, std::chrono::milliseconds deadline)
{
    auto probe = std::make_shared<Probe>();
    try {
        std::thread([probe, folder] {
            const bool listed = Ask(folder);
            const std::lock_guard lock(probe->mutex);
            probe->listed = listed;
            probe->done = true;
            probe->answered.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return Ask(folder);  // no thread to be had: ask from here
    }
    std::unique_lock lock(probe->mutex);
    if (!probe->answered.wait_for(lock, deadline, [&] { return probe->done; }))
        return std::nullopt;
    return probe->listed;
}

}  // namespace

void RequireAnswering(const std::string& folder, std::chrono::milliseconds deadline)
{
    if (!folder.empty() && !AskWithin(folder, deadline))
        throw IoFailure(FailureCause::NotAnswering, folder);
}

bool IsAnsweringFolder(const std::string& folder, std::chrono::milliseconds deadline)
{
    return !folder.empty() && AskWithin(folder, deadline).value_or(false);
}

}  // namespace savefile

// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fileio/folder_probe.h"

#include "fileio/io_failure.h"

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace savefile {

namespace {

struct Probe {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    bool listed = false;
    std::unique_ptr<const std::string> folder;  // made here, read there
};

// What the operation will do first: find the folder, or the parent it
// will be made in, and list it. Whether the folder itself was listed. It
// allocates nothing: a thread's first allocation would give it a memory
// arena of its own, which every start would pay for.
bool Ask(const char* folder)
{
    char path[PATH_MAX];
    if (std::strlen(folder) >= sizeof path)
        return false;
    std::strcpy(path, folder);
    bool itself = true;
    struct stat info {};
    while (stat(path, &info) != 0 && errno == ENOENT) {
        char* slash = std::strrchr(path, '/');
        if (!slash || slash == path)
            return false;
        *slash = '\0';
        itself = false;
    }
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    alignas(8) char entries[1024];
    const bool listed = getdents64(fd, entries, sizeof entries) >= 0;
    close(fd);
    return itself && listed;
}

// Folders that answered a moment ago: one command opens the save several
// times, and a thread for each would slow every start.
class RecentAnswers {
public:
    std::optional<bool> Find(const std::string& folder)
    {
        const std::lock_guard lock(m_mutex);
        const auto now = std::chrono::steady_clock::now();
        for (const Answer& answer : m_answers) {
            if (answer.folder == folder && now - answer.at < kFresh)
                return answer.listed;
        }
        return std::nullopt;
    }
    void Keep(const std::string& folder, bool listed)
    {
        const std::lock_guard lock(m_mutex);
        std::erase_if(m_answers, [&](const Answer& answer) { return answer.folder == folder; });
        if (m_answers.size() == kKept)
            m_answers.erase(m_answers.begin());
        m_answers.push_back({folder, listed, std::chrono::steady_clock::now()});
    }

private:
    static constexpr std::chrono::seconds kFresh{1};
    static constexpr std::size_t kKept = 4;
    struct Answer {
        std::string folder;
        bool listed;
        std::chrono::steady_clock::time_point at;
    };
    std::mutex m_mutex;
    std::vector<Answer> m_answers;
};

RecentAnswers& Recent()
{
    static RecentAnswers recent;
    return recent;
}

// Asks from a thread of its own, detached: one stuck in the kernel is never
// waited for, not even at exit. No answer in time: nullopt.
std::optional<bool> AskWithin(const std::string& folder, std::chrono::milliseconds deadline)
{
    if (const auto known = Recent().Find(folder))
        return known;
    auto probe = std::make_shared<Probe>();
    probe->folder = std::make_unique<const std::string>(folder);
    try {
        std::thread([probe, &folder = *probe->folder] {
            const bool listed = Ask(folder.c_str());
            const std::lock_guard lock(probe->mutex);
            probe->listed = listed;
            probe->done = true;
            probe->answered.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return Ask(folder.c_str());  // no thread to be had: ask from here
    }
    std::unique_lock lock(probe->mutex);
    if (!probe->answered.wait_for(lock, deadline, [&] { return probe->done; }))
        return std::nullopt;
    Recent().Keep(folder, probe->listed);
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

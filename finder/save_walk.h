// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The walk through one folder tree for Save/Game00.sav, and the budget that
// every step of a search checks.

#include "finder/found_save.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <sys/types.h>

namespace finder {

using Clock = std::chrono::steady_clock;

// How many names are read from a folder between two looks at the budget.
inline constexpr int kNamesPerBudgetCheck = 256;

// The last part of a path, trailing slashes left out.
std::string BaseName(std::string_view path);

// When a search gives up: at its deadline, or as soon as it is asked to
// stop. Checked before every folder opened and file read, and every few
// hundred names in a folder.
class SearchBudget {
public:
    SearchBudget(std::function<Clock::time_point()> now, Clock::duration budget, const std::atomic<bool>* stop)
        : m_now(std::move(now)), m_deadline(m_now() + budget), m_stop(stop)
    {
    }
    bool Spent() const { return (m_stop && m_stop->load(std::memory_order_relaxed)) || m_now() > m_deadline; }

private:
    std::function<Clock::time_point()> m_now;
    Clock::time_point m_deadline;
    const std::atomic<bool>* m_stop;
};

// Where a walk starts, and how the saves in it are labelled.
struct WalkRoot {
    std::string path;
    std::string launcher;  // "Steam", "Lutris", ...
    std::string prefix;    // the prefix's name; empty for a game installed outside one
    int deepest = 6;       // how many folders below the root a Save folder may sit
    // A prefix's drive_c: its windows folder holds no saves, and the root
    // itself is no game folder. An install folder is its game's folder.
    bool isDriveC = true;
    std::string gameName{};  // names the game in the labels in place of its folder
    bool savesAtRoot = false;  // a Game00.sav right in the root counts: it lies beside the game's program
};

class SaveWalk {
public:
    SaveWalk(const SearchBudget& budget, std::function<void(FoundSave)> onFound)
        : m_budget(budget), m_onFound(std::move(onFound))
    {
    }

    // Walks the root, following a link to it but none inside it. A root
    // already walked (by its folder's identity) is not walked again, and a
    // save already found is not reported again.
    void Walk(const WalkRoot& root);

private:
    void WalkFolder(int fd, const std::string& path, int depth, const WalkRoot& root, const std::string& parentName);
    void Report(int folderFd, const std::string& folder, const char* name, const WalkRoot& root,
                const std::string& gameFolder);

    const SearchBudget& m_budget;
    std::function<void(FoundSave)> m_onFound;
    std::set<std::pair<dev_t, ino_t>> m_roots;
    std::set<std::pair<dev_t, ino_t>> m_saves;
};

}  // namespace finder

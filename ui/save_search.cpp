// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/save_search.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

// What the window and the look's thread share; the thread keeps it alive
// for as long as it runs, however long after the window it is.
struct SaveSearch::Shared {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool handedOver = false;          // the first saves went out; the rest go one by one
    SaveSearch* receiver = nullptr;   // gone once the window has no more use for them
    std::vector<finder::FoundSave> found;
    std::atomic<bool> stop{false};

    void Found(const finder::FoundSave& save)
    {
        const std::lock_guard lock(mutex);
        if (!handedOver)
            found.push_back(save);
        else if (SaveSearch* to = receiver)
            QMetaObject::invokeMethod(to, [to, save] { to->Deliver(save); }, Qt::QueuedConnection);
    }
    void End()
    {
        {
            const std::lock_guard lock(mutex);
            done = true;
        }
        ended.notify_all();
    }
};

SaveSearch::SaveSearch(const SaveLook& look) : m_shared(std::make_shared<Shared>())
{
    m_shared->receiver = this;
    if (!look) {
        m_shared->done = true;
        return;
    }
    try {
        std::thread([shared = m_shared, look] {
            look([&shared](const finder::FoundSave& save) { shared->Found(save); }, shared->stop);
            shared->End();
        }).detach();
    } catch (const std::system_error&) {
        m_shared->done = true;  // no thread to be had: the chooser opens without a look
    }
}

SaveSearch::~SaveSearch()
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->receiver = nullptr;
    m_shared->stop = true;
}

std::vector<finder::FoundSave> SaveSearch::FirstSaves(std::chrono::milliseconds wait)
{
    std::unique_lock lock(m_shared->mutex);
    m_shared->ended.wait_for(lock, wait, [this] { return m_shared->done; });
    m_shared->handedOver = true;
    std::vector<finder::FoundSave> saves = std::move(m_shared->found);
    lock.unlock();
    finder::SortNewestFirst(saves);
    for (finder::FoundSave& save : saves)
        m_labels.Apply(save);
    return saves;
}

void SaveSearch::Deliver(finder::FoundSave save)
{
    m_labels.Apply(save);
    emit saveFound(save);
}

// Compiled here, not with the other windows' meta-objects, so that they do
// not rebuild when a found save changes.
#include "moc_save_search.cpp"

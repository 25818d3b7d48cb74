// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The look for saves behind the chooser, on a thread of its own: no file
// system, however slow or hung, holds up the window or the program's end.

#include "finder/found_save.h"
#include "ui/save_look.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class SaveSearch : public QObject {
    Q_OBJECT

public:
    // Starts the look at once; an empty one finds nothing.
    explicit SaveSearch(const SaveLook& look);
    // Asks the look to stop and leaves it: one stuck in a file system ends
    // with the program.
    ~SaveSearch() override;
    SaveSearch(const SaveSearch&) = delete;
    SaveSearch& operator=(const SaveSearch&) = delete;

    // Waits until the look ends, or at most `wait`: the saves found by
    // then, newest first, their labels told apart. Those found later come
    // with saveFound.
    std::vector<finder::FoundSave> FirstSaves(std::chrono::milliseconds wait);

signals:
    // A save found after FirstSaves, its label told apart from all before.
    void saveFound(const finder::FoundSave& save);

private:
    struct Shared;
    void Deliver(finder::FoundSave save);

    std::shared_ptr<Shared> m_shared;
    finder::DistinctLabels m_labels;
};

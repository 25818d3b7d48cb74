// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The Save folders found, in a file dialog's side bar, for one opening:
// each under its own label, shown whole, and those a look still going on
// finds added as it finds them.

#include "ui/chooser_places.h"

#include <QList>
#include <QObject>

class QFileDialog;
class QListView;

class ChooserSidebar : public QObject {
public:
    ChooserSidebar(QFileDialog& dialog, const ChooserPlaces& places);
    // Takes the found folders out again: the dialog stores its side bar in
    // Qt's settings when it closes, and they are for this opening only.
    ~ChooserSidebar() override;
    ChooserSidebar(const ChooserSidebar&) = delete;
    ChooserSidebar& operator=(const ChooserSidebar&) = delete;

    void Add(const QList<ChooserPlace>& places);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Relabel();
    int WantedWidth() const;
    void Widen();

    QFileDialog& m_dialog;
    QListView* m_view = nullptr;
    QList<ChooserPlace> m_added;  // by the folder the side bar has for them
};

// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/chooser_sidebar.h"

#include "ui/save_search.h"
#include "ui/window_placement.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QListView>
#include <QScrollBar>
#include <QSplitter>
#include <QUrl>

#include <algorithm>

namespace {

constexpr int kUrlRole = Qt::UserRole + 1;  // where the side bar keeps each entry's folder

}  // namespace

ChooserSidebar::ChooserSidebar(QFileDialog& dialog, const ChooserPlaces& places)
    : m_dialog(dialog), m_view(dialog.findChild<QListView*>(QStringLiteral("sidebar")))
{
    Add(places.saveFolders);
    if (m_view && m_view->model())
        connect(m_view->model(), &QAbstractItemModel::dataChanged, this, &ChooserSidebar::Relabel);
    if (places.later) {
        connect(places.later, &SaveSearch::saveFound, this,
                [this](const finder::FoundSave& save) { Add({PlaceOf(save)}); });
    }
    m_dialog.installEventFilter(this);
    // Wide enough that a third of it shows the labels, as far as the screen
    // allows; set before it is shown, so it is placed at this size.
    if (const int wanted = 3 * WantedWidth(); wanted > m_dialog.width())
        m_dialog.resize(std::min(wanted, WidestOpening(&m_dialog)), m_dialog.height());
}

ChooserSidebar::~ChooserSidebar()
{
    QList<QUrl> kept = m_dialog.sidebarUrls();
    kept.removeIf([this](const QUrl& url) {
        return std::any_of(m_added.cbegin(), m_added.cend(),
                           [&url](const ChooserPlace& added) { return added.folder == url.toLocalFile(); });
    });
    m_dialog.setSidebarUrls(kept);
}

void ChooserSidebar::Add(const QList<ChooserPlace>& places)
{
    QList<QUrl> sidebar = m_dialog.sidebarUrls();
    const qsizetype before = sidebar.size();
    for (const ChooserPlace& place : places) {
        const QUrl url = QUrl::fromLocalFile(QDir::cleanPath(place.folder));
        if (!sidebar.contains(url)) {
            sidebar.append(url);
            m_added.append({url.toLocalFile(), place.label});
        }
    }
    if (sidebar.size() == before)
        return;
    m_dialog.setSidebarUrls(sidebar);
    Relabel();
    Widen();
}

bool ChooserSidebar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_dialog && event->type() == QEvent::Show)
        Widen();
    return QObject::eventFilter(watched, event);
}

// The side bar names a folder by its own name, and every found folder is
// called "Save": each gets the label that tells it apart, again whenever the
// dialog refreshes the entry.
void ChooserSidebar::Relabel()
{
    if (!m_view || !m_view->model())
        return;
    QAbstractItemModel* model = m_view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex entry = model->index(row, 0);
        const QString folder = entry.data(kUrlRole).toUrl().toLocalFile();
        for (const ChooserPlace& place : std::as_const(m_added)) {
            if (place.folder == folder && entry.data().toString() != place.label)
                model->setData(entry, place.label);
        }
    }
}

// The side bar's width that shows every label whole.
int ChooserSidebar::WantedWidth() const
{
    if (!m_view)
        return 0;
    const QScrollBar* scrollBar = m_view->verticalScrollBar();
    return m_view->sizeHintForColumn(0) + 2 * m_view->frameWidth() + 2 * m_view->spacing()
        + (scrollBar->isVisible() ? scrollBar->width() : 0);
}

// Wide enough to show every label whole, up to a third of the dialog.
void ChooserSidebar::Widen()
{
    auto* splitter = m_dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
    if (!splitter || splitter->count() < 2 || !m_dialog.isVisible())
        return;
    const int width = std::min(WantedWidth(), m_dialog.width() / 3);
    QList<int> sizes = splitter->sizes();
    if (sizes.size() < 2 || sizes[0] >= width)
        return;
    sizes[1] -= width - sizes[0];
    sizes[0] = width;
    splitter->setSizes(sizes);
}

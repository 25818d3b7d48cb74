// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/chooser_columns.h"

#include "ui/window_placement.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QStyle>
#include <QTreeView>

#include <algorithm>

namespace {

// Told to the chooser alone: other programs keep the system's names.
class SaveTypeNames : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override
    {
        if (info.isFile() && info.suffix().compare(QLatin1String("sav"), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(kSaveTypeName);
        return QFileIconProvider::type(info);
    }
};

}  // namespace

void FitColumns(QFileDialog& dialog)
{
    // Kept for the program's life: a chooser may outlive its opening.
    static SaveTypeNames names;
    dialog.setIconProvider(&names);

    auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!tree)
        return;
    QHeaderView* header = tree->header();
    // The name takes what the others leave.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);

    // The widest each column shows, with the cells' margins; the name column
    // gets room for a save's name and more.
    const QFontMetrics metrics(tree->font());
    const int margins = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 4);
    const QString date = QLocale().toString(QDateTime(QDate(2026, 12, 28), QTime(23, 58)), QLocale::ShortFormat);
    int columns = metrics.horizontalAdvance(QString(32, QLatin1Char('n')));
    for (const QString& widest : {QStringLiteral("1023.9 KiB"), QString::fromLatin1(kSaveTypeName), date})
        columns += metrics.horizontalAdvance(widest) + margins;
    // The list takes two thirds of the chooser beside the side bar.
    const int wanted = columns * 3 / 2 + 2 * tree->frameWidth();
    if (wanted > dialog.width())
        dialog.resize(std::min(wanted, WidestOpening(&dialog)), dialog.height());
}

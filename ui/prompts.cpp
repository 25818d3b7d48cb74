// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/prompts.h"

#include "ui/caption_fit.h"
#include "ui/chooser_columns.h"
#include "ui/chooser_places.h"
#include "ui/chooser_sidebar.h"
#include "ui/stuck_threads.h"
#include "ui/window_placement.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLayout>
#include <QKeyEvent>
#include <QMessageBox>

#include <algorithm>
#include <optional>

namespace {

// Topics of the prompts: their help number on top of this.
constexpr unsigned kPromptHelpBase = 0x30000;

QMessageBox::Icon BoxIcon(PromptIcon icon)
{
    switch (icon) {
    case PromptIcon::Warning: return QMessageBox::Warning;
    case PromptIcon::Critical: return QMessageBox::Critical;
    case PromptIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

// The window manager cuts a caption that is wider than its window, and Qt
// grows a box for its caption only up to the screen's width less 480 px. As
// the platform's own boxes do, these grow to show the caption whole, up to
// the work area's width, measured again once the window manager reports the
// frame it draws; a longer caption is cut in the middle. Each box is centred
// over its owner.
class CaptionedMessageBox : public QMessageBox {
public:
    // Texts hold paths and names as they are: shown as plain text, never
    // as markup.
    CaptionedMessageBox(Icon icon, const QString& caption, const QString& text, StandardButtons buttons,
                        QWidget* parent)
        : QMessageBox(icon, caption, text, buttons, parent), m_caption(caption)
    {
        setTextFormat(Qt::PlainText);
        CentreWithFrame(this, [this](const QMargins& frame) {
            m_frame = frame;
            WidenForCaption();
        });
    }

protected:
    bool event(QEvent* event) override
    {
        const bool result = QMessageBox::event(event);  // sizes the box on these two
        if (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest)
            WidenForCaption();
        return result;
    }

private:
    void WidenForCaption()
    {
        const CaptionFit fit = FitCaption(m_caption, m_frame, ScreenAreaOf(this).width(), font());
        if (windowTitle() != fit.caption)
            setWindowTitle(fit.caption);
        const int wanted = fit.width;
        // A cut caption takes the whole width, and no more once the frame is known.
        if (width() >= wanted && (fit.caption == m_caption || width() == wanted))
            return;
        layout()->activate();
        setFixedSize(wanted, layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(wanted)
                                                           : layout()->totalMinimumSize().height());
        QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);  // or Qt sizes it back
    }

    QString m_caption;
    std::optional<QMargins> m_frame;
};

// A message box in which F1 asks for the box's own help topic.
class HelpfulMessageBox : public CaptionedMessageBox {
public:
    HelpfulMessageBox(Icon icon, const QString& caption, const QString& text, QWidget* parent,
                      std::function<void()> help)
        : CaptionedMessageBox(icon, caption, text, QMessageBox::Ok, parent), m_help(std::move(help))
    {
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (m_help && event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier)
            m_help();
        else
            QMessageBox::keyPressEvent(event);
    }

private:
    std::function<void()> m_help;
};

// Yes and No, and no other way out: Esc and the close box do nothing, as
// with the platform's own Yes/No box.
class YesNoBox : public CaptionedMessageBox {
public:
    YesNoBox(const QString& caption, const QString& text, QWidget* parent)
        : CaptionedMessageBox(NoIcon, caption, text, Yes | No, parent)
    {
        // Only Yes or No answers: the window manager greys its close button.
        setWindowFlags(windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        setWindowFlag(Qt::WindowCloseButtonHint, false);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
            return;
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

// A box over the window when the window is showing; before it is, the box
// stands alone, centred on the screen.
QWidget* Owner(QWidget* parent)
{
    return parent && parent->window()->isVisible() ? parent : nullptr;
}

}  // namespace

void WidgetPrompts::Message(QWidget* parent, const QString& text, const QString& caption,
                            PromptIcon icon, unsigned helpId)
{
    std::function<void()> help;
    if (helpId != 0 && m_help)
        help = [this, helpId] { m_help(kPromptHelpBase + helpId); };
    QWidget* owner = Owner(parent);
    HelpfulMessageBox box(BoxIcon(icon), caption, text, owner, std::move(help));
    box.exec();
}

bool WidgetPrompts::AskYesNo(QWidget* parent, const QString& text, const QString& caption,
                             PromptDefault defaultButton)
{
    QWidget* owner = Owner(parent);
    YesNoBox box(caption, text, owner);
    box.setDefaultButton(defaultButton == PromptDefault::Yes ? QMessageBox::Yes : QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> WidgetPrompts::ChooseSaveFile(QWidget* parent, const ChooserPlaces& places)
{
    // Qt's own dialog: it shows hidden folders (saves sit in ~/.wine) and
    // takes a typed full path, "~" included, on every desktop alike.
    QWidget* owner = Owner(parent);
    auto* chooser = new QFileDialog(owner);
    QFileDialog& dialog = *chooser;
    CentreWithFrame(&dialog);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);  // a name that names nothing is returned too
    // Each filter's text shown as written; the patterns stay in brackets.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters({QStringLiteral("SAV *.sav (*.sav)"), QStringLiteral("All Files *.* (*)")});
    dialog.setDefaultSuffix(QStringLiteral("sav"));
    dialog.setFilter(dialog.filter() | QDir::Hidden);
    FitColumns(dialog);
    // The process's own folder is never changed: a relative path must keep
    // naming the same file.
    dialog.setDirectory(!m_lastFolder.isEmpty() && IsAnsweringFolder(m_lastFolder) ? m_lastFolder : places.startFolder);
    dialog.selectFile(QStringLiteral("Game00.sav"));
    bool chosen = false;
    QString path;
    {
        const ChooserSidebar sidebar(dialog, places);
        chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
        m_lastFolder = dialog.directory().absolutePath();
        if (chosen)
            path = QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath();
    }
    // A chooser whose folder reader is stuck in a file system would wait
    // for it when destroyed: it is left, hidden, for the program's end.
    if (AnyThreadStuckInKernel())
        chooser->setParent(nullptr);
    else
        delete chooser;
    if (!chosen)
        return std::nullopt;
    return path;
}

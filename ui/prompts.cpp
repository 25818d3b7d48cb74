#include "ui/prompts.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QShortcut>

namespace {

QMessageBox::Icon BoxIcon(PromptIcon icon)
{
    switch (icon) {
    case PromptIcon::Warning: return QMessageBox::Warning;
    case PromptIcon::Critical: return QMessageBox::Critical;
    case PromptIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

void WidgetPrompts::Message(QWidget* parent, const QString& text, const QString& caption,
                            PromptIcon icon, unsigned helpId)
{
    QMessageBox box(BoxIcon(icon), caption, text, QMessageBox::Ok, parent);
    if (helpId != 0 && m_help) {
        auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), &box);
        QObject::connect(f1, &QShortcut::activated, &box, [this, helpId] { m_help(0x30000 + helpId); });
    }
    box.exec();
}

bool WidgetPrompts::AskYesNo(QWidget* parent, const QString& text, const QString& caption)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> WidgetPrompts::ChooseSaveFile(QWidget* parent)
{
    // Qt's own dialog: it shows hidden folders (saves sit in ~/.wine) and
    // takes a typed full path, "~" included, on every desktop alike.
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);  // a name that names nothing is returned too
    dialog.setNameFilters({QStringLiteral("SAV (*.sav)"), QStringLiteral("All Files (*)")});
    dialog.setDefaultSuffix(QStringLiteral("sav"));
    dialog.setFilter(dialog.filter() | QDir::Hidden);
    dialog.setDirectory(QDir::currentPath());
    dialog.selectFile(QStringLiteral("Game00.sav"));

    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    // The next opening starts where the user last went.
    QDir::setCurrent(dialog.directory().absolutePath());
    if (!chosen)
        return std::nullopt;
    return QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath();
}

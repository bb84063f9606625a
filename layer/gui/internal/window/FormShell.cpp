#include "gui/internal/window/FormShell.h"

#include <QCloseEvent>

FormShell::FormShell(QWidget* owner, std::function<void()> onClose)
    : QWidget(owner,
              // A tool window with the owner as its Qt parent is transient for
              // it: kept above it, hidden with it, and given the buttons back.
              Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                  Qt::WindowCloseButtonHint),
      onClose_(std::move(onClose))
{
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void FormShell::setContent(QWidget* content)
{
    content_ = content;
    if (content->parentWidget() != this)
        content->setParent(this, Qt::Widget);
    fit();
    content->show();
}

void FormShell::fit()
{
    if (content_ && content_->parentWidget() == this)
        content_->setGeometry(QRect(QPoint(), size()));
}

void FormShell::resizeEvent(QResizeEvent* event)
{
    fit();
    QWidget::resizeEvent(event);
}

void FormShell::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (onClose_)
        onClose_();
}

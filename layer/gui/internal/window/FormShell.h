// The top-level window an owned form floats in. It is made once and kept for
// the whole run: docking moves the form's frame out of it into the host and
// hides it, floating moves the frame back and shows it again, so the window
// system keeps one window instead of destroying and making a new one on
// every move.
#pragma once

#include <QWidget>

#include <functional>

class FormShell : public QWidget {
    Q_OBJECT

public:
    // `owner` is the window the shell stays above (transient for it, hidden
    // with it); `onClose` runs for a close request from the window manager,
    // which is refused: the form decides what closing does.
    FormShell(QWidget* owner, std::function<void()> onClose);

    // Moves `content` into the shell, filling it.
    void setContent(QWidget* content);
    // Sizes the content to the shell now, without waiting for the resize
    // event that Qt holds back while the shell is hidden.
    void fit();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* content_ = nullptr;
    std::function<void()> onClose_;
};

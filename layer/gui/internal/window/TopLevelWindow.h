// A form as a top-level window under the window manager: the shell an owned
// form floats in, and the real window under a WindowTransaction, which owns
// showing, hiding and placing it. It knows widgets only: the form asks it to
// place, show and hide, keeps its bounds, and hears back when the frame has
// settled.
//
// Sections: watching windows, TopLevelWindow.
#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

#include "gui/internal/window/WindowTransaction.h"

class FormFrame;
class FormShell;
class QWidget;
class TControl;

// ---- watching windows ---------------------------------------------------------------------------
// Passes on what the window manager and the user do to a window: a form
// keeps its numbers in step with its own window and realigns its children,
// and an owned form follows its owner's minimising.
class WindowWatcher : public QObject {
public:
    // `activation`: also tells when the window becomes the active one.
    WindowWatcher(std::function<void(QEvent::Type)> onChange, QObject* parent, bool activation = false);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(QEvent::Type)> onChange_;
    bool activation_;
};

// ---- TopLevelWindow -----------------------------------------------------------------------------
class TopLevelWindow : private WindowPort {
public:
    // What the window tells its form. Each runs program code, so the form
    // passes them through the dispatch point.
    struct Events {
        std::function<void()> closeRequested;  // the window manager asks the shell to close
        std::function<void()> ownerStateChanged;
        std::function<void()> ownerActivated;
        // The frame has settled (after a show, a placement, or the user's
        // move): its rectangle is the form's numbers from now on.
        std::function<void(const QRect&)> frameSettled;
        // The window is on the screen now: the focus can go into it.
        std::function<void()> shown;
    };

    // `content` is the form's frame, `control` the form the shell is bound to.
    TopLevelWindow(FormFrame* content, const TControl* control, Events events);
    TopLevelWindow(const TopLevelWindow&) = delete;
    TopLevelWindow& operator=(const TopLevelWindow&) = delete;
    ~TopLevelWindow() override;

    // The widget that is the form's window while it floats: the shell, or
    // the frame itself for a form that has none.
    QWidget* windowWidget() const;
    FormShell* shell() const { return shell_; }
    // Deletes the shell, and the frame with it when it floats in it.
    void destroyShell();
    // The window manager's frame around the client area, as last seen.
    QMargins extents() const { return transaction_.extents(); }
    WindowTransaction::State state() const { return transaction_.state(); }

    // Puts the frame into its shell, made the first time, and follows
    // `owner` (the main form's window, or nullptr). What the window system
    // shows of the shell before the frame paints (as it maps, as it grows)
    // is the frame's face, in the colour its palette gives it now and after
    // every change (the form's colour, a theme switch).
    void floatInShell(QWidget* owner);
    // The frame becomes a window of its own.
    void standAlone();

    // The transaction's requests (see WindowTransaction). `outer` is the
    // frame rectangle, the manager's frame included; `positioned`: the
    // position counts (otherwise the manager picks the first place).
    void place(const QRect& outer, bool positioned) { transaction_.place(outer, positioned); }
    // `reachableCheck`: numbers kept from earlier, put back where the
    // caption can be grabbed (Placement::Reachable); `owned`: an owned
    // window, which stays off the task bar.
    void show(const QRect& outer, bool positioned, bool reachableCheck, bool owned);
    void hide() { transaction_.hide(); }
    // The form is docked: its frame as it is now is told, and its shell,
    // if any, hidden.
    void leave() { transaction_.leave(shell_ != nullptr); }
    // Puts the shown shell back in front of its owner when the manager
    // stacked the owner over it.
    void stayAboveOwner();

    // Whether the window is hidden now because its owner is minimised.
    bool hiddenWithOwner() const { return hiddenWithOwner_; }
    void setHiddenWithOwner(bool hidden) { hiddenWithOwner_ = hidden; }

private:
    // ---- WindowPort, on the real window ---------------------------------------------------------
    bool hasWindowManager() const override { return wm_; }
    bool isVisible() const override;
    bool isWithdrawn() const override;
    std::optional<Reading> readFrame() override;
    void place(const QRect& outer, const QRect& client, bool positioned) override;
    void sizeContent(const QSize& client) override;
    void placeOnDevicePixel(const QRect& outer, const Reading& last) override;
    void putBack(const QRect& wanted, const QMargins& deviceExtents) override;
    QRect reachable(const QRect& outer, const QMargins& extents) const override;
    void map() override;
    void bringForward() override;
    void withdraw() override;
    void firstFramed() override;
    void startTimer(std::chrono::milliseconds interval) override;
    void stopTimer() override;
    std::chrono::milliseconds now() const override;

    // Gives `window` the base size whose size steps (which the toolkit asks
    // the window manager to keep to at a fractional scale) meet a client
    // area of `client`, so that it comes out at exactly its device size.
    static void keepSizeExact(QWidget* window, const QSize& client);
    void tellOwnedWindowsTheirOwner();
    void windowChanged();

    FormFrame* content_;
    const TControl* control_;
    Events events_;
    // Whether there is a window manager: asked here, once.
    const bool wm_;
    // The top-level window an owned form floats in, made when it first
    // floats and kept until the form goes (see FormShell).
    QPointer<FormShell> shell_;
    // The transaction's one timer, and its clock.
    QTimer timer_;
    QElapsedTimer clock_;
    bool owned_ = false;
    bool skipTaskbarSent_ = false;
    // The main form's window this owned form follows, and whether it is
    // hidden now because that window is minimised.
    QPointer<QWidget> followedOwner_;
    bool hiddenWithOwner_ = false;
    WindowTransaction transaction_;
};

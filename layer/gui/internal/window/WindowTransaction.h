// Showing, hiding and placing one top-level window as one transaction: an
// explicit state machine driven by what the window system reports and by
// one timer. It knows no widget and no window system: it asks a WindowPort,
// which the layer implements on the real window (TopLevelWindow) and the
// tests implement as a fake, and it tells one thing back: the frame has
// settled, here is its rectangle.
//
//   Hidden      not on the screen; the window manager holds nothing of it.
//   Releasing   hidden, and the window manager may still be letting it go.
//   Withdrawing a show waits until the manager has let the window go
//               (the timer looks every kWithdrawalPollInterval, and after
//               kWithdrawalWait the window is shown anyway).
//   Mapping     shown, not framed yet (the timer looks again every
//               kFrameRetryInterval, kFrameRetries times).
//   Placing     framed, but not yet where it was asked to go (the timer
//               ends the wait after kPlacementGrace).
//   Framed      settled: every frame read from now on is told.
//
// Sections: the port, the transaction.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <chrono>
#include <functional>
#include <optional>

// ---- the port -----------------------------------------------------------------------------------
// What the transaction asks of the window and the window system.
class WindowPort {
public:
    // A frame as read from the window system: the rectangle and widths in
    // the toolkit's pixels, and the same in the X server's own pixels, which
    // the layer needs to put the window back on the very pixel it was read at.
    struct Reading {
        QRect frame;
        QMargins extents;
        QMargins deviceExtents;
        QPoint deviceCorner;
        QSize deviceClientSize;
    };

    virtual ~WindowPort() = default;
    // Asked once, when the transaction is made.
    virtual bool hasWindowManager() const = 0;
    virtual bool isVisible() const = 0;
    // The hidden window is let go by the window manager.
    virtual bool isWithdrawn() const = 0;
    // The shown window's frame; nothing while the manager has not framed it.
    virtual std::optional<Reading> readFrame() = 0;
    // Places the client area at `client` (a frame at `outer`); `positioned`:
    // the position counts, otherwise only the size is set.
    virtual void place(const QRect& outer, const QRect& client, bool positioned) = 0;
    // Sizes the content only: the manager still holds the hidden window.
    virtual void sizeContent(const QSize& client) = 0;
    // Puts the client area on the exact device pixel of a frame at `outer`,
    // from the frame as last read.
    virtual void placeOnDevicePixel(const QRect& outer, const Reading& last) = 0;
    // Moves the framed window back to `wanted` where the manager placed it itself.
    virtual void putBack(const QRect& wanted, const QMargins& deviceExtents) = 0;
    // Where a frame at `outer`, whose widths were last read as `extents`,
    // goes so that its caption can be grabbed.
    virtual QRect reachable(const QRect& outer, const QMargins& extents) const = 0;
    virtual void map() = 0;
    virtual void bringForward() = 0;
    virtual void withdraw() = 0;
    // The window manager has framed the window for the first time.
    virtual void firstFramed() = 0;
    // The one timer: a start replaces the running one.
    virtual void startTimer(std::chrono::milliseconds interval) = 0;
    virtual void stopTimer() = 0;
    virtual std::chrono::milliseconds now() const = 0;
};

// ---- the transaction ----------------------------------------------------------------------------
class WindowTransaction {
public:
    enum class State { Hidden, Releasing, Withdrawing, Mapping, Placing, Framed };

    // How long the place the layer asked for stands against the older one
    // the window system may still report.
    static constexpr std::chrono::milliseconds kPlacementGrace{1000};
    // How long a show waits for the window manager to withdraw the hidden
    // window before it maps the window anyway, and how often it looks.
    static constexpr std::chrono::milliseconds kWithdrawalWait{1000};
    static constexpr std::chrono::milliseconds kWithdrawalPollInterval{5};
    // How often, and how many times, a shown window's frame is looked for
    // again when the window manager has not framed it yet.
    static constexpr std::chrono::milliseconds kFrameRetryInterval{50};
    static constexpr int kFrameRetries = 40;

    struct Told {
        // The frame has settled: the form's numbers from now on.
        std::function<void(const QRect&)> frameSettled;
        // The window is on the screen now: the focus can go into it.
        std::function<void()> shown;
    };

    WindowTransaction(WindowPort& port, Told told);

    State state() const { return state_; }
    bool hasWindowManager() const { return wm_; }
    // The window manager's frame around the client area, as last seen.
    QMargins extents() const { return last_.extents; }

    // The form's frame is to be `outer`; `positioned`: the position counts.
    void place(const QRect& outer, bool positioned);
    // Shows the window at `outer`; `reachableCheck`: numbers kept from
    // earlier, moved onto a monitor where the caption cannot be grabbed.
    void show(const QRect& outer, bool positioned, bool reachableCheck);
    // Takes the frame as it is now, then hides the window.
    void hide();
    // The window stops being a top-level window (docked): the frame as it is
    // now is told; `withdraw`: its window is hidden too.
    void leave(bool withdraw);
    // The window system moved, sized, showed or changed the window.
    void windowChanged();
    // The one timer fired.
    void timerFired();

private:
    void mapNow();
    // Reads the frame and moves on from what it shows.
    void look();
    void enter(State state);

    WindowPort& port_;
    Told told_;
    const bool wm_;
    State state_ = State::Hidden;
    // The frame the show or a placement asked for, its position, and the
    // frame as last read.
    QRect outer_;
    bool positioned_ = false;
    bool reachableCheck_ = false;
    WindowPort::Reading last_;
    bool framedOnce_ = false;
    int frameRetries_ = 0;
    std::chrono::milliseconds withdrawalSince_{0};
    // A placement the window system has not confirmed yet, since when,
    // whether the window may still be put back there once, and whether it
    // has been seen within a pixel of it.
    std::optional<QRect> pending_;
    std::chrono::milliseconds pendingSince_{0};
    bool mayPutBack_ = false;
    bool gotThere_ = false;
};

const char* StateName(WindowTransaction::State state);

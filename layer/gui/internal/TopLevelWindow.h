// A form as a top-level window under the window manager: the shell an owned
// form floats in, the manager's frame around the window, the place the layer
// asked for and not yet seen confirmed, and the wait for the manager to let
// a hidden window go before it is shown again. It knows widgets only: the
// form decides when to place, show and hide, and keeps its numbers.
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

#include <chrono>
#include <functional>
#include <optional>

class FormFrame;
class FormShell;
class QTimer;
class QWidget;
class TControl;

// ---- watching windows -------------------------------------------------------------------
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

// ---- TopLevelWindow ---------------------------------------------------------------------
class TopLevelWindow {
public:
    // How long the place the layer asked for stands against the older one the
    // window system may still report.
    static constexpr std::chrono::milliseconds kPlacementGrace{1000};
    // How long a show waits for the window manager to withdraw the hidden
    // window before it maps the window anyway, and how often it looks.
    static constexpr std::chrono::milliseconds kWithdrawalWait{1000};
    static constexpr std::chrono::milliseconds kWithdrawalPollInterval{5};
    // How often, and how many times, a shown window's frame is looked for
    // again when the window manager has not framed it yet.
    static constexpr std::chrono::milliseconds kFrameRetryInterval{50};
    static constexpr int kFrameRetries = 40;

    // What the window tells its form. Each runs program code, so the form
    // passes them through the dispatch point.
    struct Events {
        std::function<void()> closeRequested;  // the window manager asks the shell to close
        std::function<void()> shellChanged;    // the shell moved, was resized, shown or changed state
        std::function<void()> ownerStateChanged;
        std::function<void()> ownerActivated;
        std::function<void()> withdrawalPolled;  // a show waits: look again (withdrawalOver)
    };

    // `content` is the form's frame, `control` the form the shell is bound to.
    TopLevelWindow(FormFrame* content, const TControl* control, Events events);
    TopLevelWindow(const TopLevelWindow&) = delete;
    TopLevelWindow& operator=(const TopLevelWindow&) = delete;
    ~TopLevelWindow();

    // The widget that is the form's window while it floats: the shell, or
    // the frame itself for a form that has none.
    QWidget* windowWidget() const;
    FormShell* shell() const { return shell_; }
    // Deletes the shell, and the frame with it when it floats in it.
    void destroyShell();
    // The window manager's frame around the client area, as last seen.
    QMargins extents() const { return wmExtents_; }

    // Puts the frame into its shell, made the first time, and follows
    // `owner` (the main form's window, or nullptr). What the window system
    // shows of the shell before the frame paints (as it maps, as it grows)
    // is the frame's face, in the colour its palette gives it now and after
    // every change (the form's colour, a theme switch).
    void floatInShell(QWidget* owner);
    // The frame becomes a window of its own.
    void standAlone();

    // Places the window so that its outer rectangle, the manager's frame
    // included, is `outer`. `positioned`: the position counts (otherwise the
    // window manager picks the first place and only the size is set).
    void placeOuter(const QRect& outer, bool positioned);
    // Puts the shown window's client area on the exact device pixel for a
    // frame at `outer`, and gives it back its exact device size when `outer`
    // is the frame as last read.
    void placeOnDevicePixel(const QRect& outer);
    // Gives `window` the base size whose size steps (which the toolkit asks
    // the window manager to keep to at a fractional scale) meet a client
    // area of `client`, so that it comes out at exactly its device size.
    static void keepSizeExact(QWidget* window, const QSize& client);
    // Where a window whose outer rectangle is to be `outer` goes so that the
    // user can still grab its caption on one of the monitors there are now
    // (see Placement::Reachable): `outer` itself, or moved onto the nearest
    // monitor.
    QRect reachable(const QRect& outer) const;
    // The frame rectangle of the shown window, to be taken as the form's
    // numbers; nothing while the window is hidden, the manager has not told
    // its frame yet, or a placement asked for is still on its way.
    std::optional<QRect> readFrame();

    // Whether the window was hidden and the manager has not yet let it go.
    bool withdrawing() const { return withdrawing_; }
    // Starts polling for the withdrawal when a show must wait for it; false
    // when the window can be mapped now.
    bool startAwaitingWithdrawal();
    // Whether the manager has let the window go or waiting has lasted long enough.
    bool withdrawalOver() const;
    void stopWithdrawalPoll();
    // A show goes ahead: the window is no longer waited for.
    void endWithdrawal();
    // Maps the window, no longer iconic; endWithdrawal comes first.
    void map();
    // Brings the mapped window to the front; an owned window also leaves the task bar.
    void bringForward(bool owned);
    // Hides the window; the manager withdraws it now.
    void withdraw();
    // Puts the shown shell back in front of its owner when the manager
    // stacked the owner over it.
    void stayAboveOwner();

    // Whether the window is hidden now because its owner is minimised.
    bool hiddenWithOwner() const { return hiddenWithOwner_; }
    void setHiddenWithOwner(bool hidden) { hiddenWithOwner_ = hidden; }

private:
    void tellOwnedWindowsTheirOwner();
    FormFrame* content_;
    const TControl* control_;
    Events events_;
    // The top-level window an owned form floats in, made when it first
    // floats and kept until the form goes (see FormShell).
    QPointer<FormShell> shell_;
    // The shell was hidden: until the window manager has withdrawn it, it
    // must not be shown again.
    bool withdrawing_ = false;
    // Polls for the withdrawal while a show waits for it.
    QTimer* withdrawalPoll_ = nullptr;
    int frameRetries_ = 0;
    // Framed by the window manager at least once.
    bool framed_ = false;
    QElapsedTimer withdrawalSince_;
    // The window manager's frame around the client area, as last seen; used
    // to turn outer bounds into a client size while the window is not mapped.
    QMargins wmExtents_;
    // The same widths in the X server's pixels, which the layer needs to put
    // the window back on the very pixel it was read at (see placeOuter).
    QMargins wmDeviceExtents_;
    // The frame's corner and the client's size as last read, in the X
    // server's pixels, and the form's numbers they gave: a window put back
    // at those numbers goes back on that very pixel and size, which the
    // numbers alone may not name (a corner at 255 is 145.7 toolkit pixels
    // at a scale of 1.75; a width of 449 is 224.5 at 2).
    QPoint deviceCorner_;
    QSize deviceClientSize_;
    QRect frameRead_;
    bool skipTaskbarSent_ = false;
    // The main form's window this owned form follows, and whether it is
    // hidden now because that window is minimised.
    QPointer<QWidget> followedOwner_;
    bool hiddenWithOwner_ = false;
    // A top-level placement the layer asked for and the window system has
    // not yet confirmed: until the window's frame is seen there (or the
    // window system had kPlacementGrace to get there), the form's numbers
    // are the ones asked for, not the half-updated ones Qt reports meanwhile.
    std::optional<QRect> pendingPlacement_;
    QElapsedTimer pendingSince_;
    // A window manager may place a window it maps again itself (xfwm4 pushes
    // one partly off the screen inside it): the window is put back at the
    // pending placement once per show.
    bool mayPutBack_ = false;
};

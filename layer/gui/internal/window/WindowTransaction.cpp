// Showing, hiding and placing one top-level window as one transaction.
//
// Sections: requests from the form, what the window system reports.
#include "gui/internal/window/WindowTransaction.h"

#include "gui/internal/window/WindowManagerWays.h"

#include <cstdlib>
#include <utility>

const char* StateName(WindowTransaction::State state)
{
    switch (state) {
    case WindowTransaction::State::Hidden:
        return "hidden";
    case WindowTransaction::State::Releasing:
        return "releasing";
    case WindowTransaction::State::Withdrawing:
        return "withdrawing";
    case WindowTransaction::State::Mapping:
        return "mapping";
    case WindowTransaction::State::Placing:
        return "placing";
    case WindowTransaction::State::Framed:
        return "framed";
    }
    return "?";
}

WindowTransaction::WindowTransaction(WindowPort& port, Told told)
    : port_(port), told_(std::move(told)), wm_(port.hasWindowManager())
{
}

void WindowTransaction::enter(State state)
{
    state_ = state;
}

// ---- requests from the form ---------------------------------------------------------------------
void WindowTransaction::place(const QRect& outer, bool positioned)
{
    outer_ = outer;
    positioned_ = positioned;
    // The client area is placed, not the frame: with the frame's widths as
    // last seen, the window lands exactly on the numbers (kClientNotFrame).
    const QRect client = outer.marginsRemoved(last_.extents);
    const bool sized = client.width() > 0 && client.height() > 0;
    if (state_ == State::Releasing || state_ == State::Withdrawing) {
        // The window manager still holds the hidden window: it is placed
        // once it has let go; the content is sized now.
        if (sized)
            port_.sizeContent(client.size());
        return;
    }
    if (!positioned) {
        if (sized)
            port_.place(outer, client, false);
        return;
    }
    port_.place(outer, client, true);
    const bool visible = port_.isVisible();
    if (visible && wm_)
        port_.placeOnDevicePixel(outer, last_);
    if (!wm_ || !WindowManagerWays::kStaleGeometry.on)
        return;
    // Until the window's frame is seen there (or the window system had
    // kPlacementGrace to get there), the form's numbers are the ones asked
    // for, not the half-updated ones the window system reports meanwhile.
    pending_ = outer;
    pendingSince_ = port_.now();
    gotThere_ = false;
    mayPutBack_ = !visible;
    if (state_ == State::Framed) {
        enter(State::Placing);
        port_.startTimer(kPlacementGrace);
    }
}

void WindowTransaction::show(const QRect& outer, bool positioned, bool reachableCheck)
{
    outer_ = outer;
    positioned_ = positioned;
    reachableCheck_ = reachableCheck;
    if (state_ == State::Withdrawing)
        return;  // already waiting; shown at the numbers above
    // A window shown again right after it was hidden waits until the window
    // manager has withdrawn it (kWithdrawalRace).
    if (WindowManagerWays::kWithdrawalRace.on && state_ == State::Releasing && !port_.isWithdrawn()) {
        withdrawalSince_ = port_.now();
        enter(State::Withdrawing);
        port_.startTimer(kWithdrawalPollInterval);
        return;
    }
    mapNow();
}

void WindowTransaction::hide()
{
    if (state_ == State::Withdrawing) {
        port_.stopTimer();
        enter(State::Releasing);
        return;
    }
    if (!port_.isVisible())
        return;
    // The place the window manager chose for the window is the form's from
    // now on: shown again, the window goes back there.
    look();
    port_.stopTimer();
    port_.withdraw();
    // The window manager withdraws the window now; a show waits for it.
    enter(wm_ ? State::Releasing : State::Hidden);
}

void WindowTransaction::leave(bool withdraw)
{
    if (withdraw) {
        hide();  // the frame is taken there
        return;
    }
    if (port_.isVisible())
        look();
    port_.stopTimer();
    enter(State::Hidden);
}

void WindowTransaction::mapNow()
{
    port_.stopTimer();
    const bool wasVisible = port_.isVisible();
    // Shown again, the window goes back at its numbers as long as the user
    // can grab its caption there; otherwise onto the nearest monitor.
    if (reachableCheck_)
        outer_ = port_.reachable(outer_, last_.extents);
    // Placed as a hidden window the manager no longer holds.
    enter(State::Hidden);
    place(outer_, positioned_);
    // Mapping from here on: what the window system reports while the
    // window maps is read.
    enter(State::Mapping);
    port_.map();
    if (wm_)
        port_.placeOnDevicePixel(outer_, last_);
    // Without a window manager the platform itself may place the window
    // while showing it with no move event (kNoManagerPlacesItself): the
    // numbers it has now are taken. Under a window manager its events
    // bring them.
    if (!wm_ && WindowManagerWays::kNoManagerPlacesItself.on)
        look();
    // A window shown already gets no event from showing it again: its frame
    // is looked at shortly.
    if (wm_ && wasVisible)
        port_.startTimer(kFrameRetryInterval);
    port_.bringForward();
    if (told_.shown)
        told_.shown();
}

// ---- what the window system reports -------------------------------------------------------------
void WindowTransaction::windowChanged()
{
    if (state_ == State::Mapping || state_ == State::Placing || state_ == State::Framed)
        look();
}

void WindowTransaction::timerFired()
{
    switch (state_) {
    case State::Withdrawing:
        if (port_.isWithdrawn() || port_.now() - withdrawalSince_ >= kWithdrawalWait)
            mapNow();
        else
            port_.startTimer(kWithdrawalPollInterval);
        break;
    case State::Mapping:
    case State::Placing:
        look();
        break;
    case State::Hidden:
    case State::Releasing:
    case State::Framed:
        break;
    }
}

// Within a pixel of the place asked for, the window has got there: on a
// monitor of another scale the window system's numbers, turned back into
// the form's, come rounded (asked at 1490, reported at 1491 at a scale of
// 2), and the exact ones may or may not follow within the grace. A stale
// report comes before the window gets there; a different place after it is
// the user's move, and is the form's at once (were it taken for a stale
// report, a Dock in that second would lose it).
static bool WithinAPixel(const QRect& a, const QRect& b)
{
    return std::abs(a.x() - b.x()) <= 1 && std::abs(a.y() - b.y()) <= 1 && std::abs(a.width() - b.width()) <= 1 &&
           std::abs(a.height() - b.height()) <= 1;
}

void WindowTransaction::look()
{
    if (!port_.isVisible())
        return;
    const std::optional<WindowPort::Reading> read = port_.readFrame();
    if (!read) {
        // Shown but not framed yet: the window manager's last move may have
        // reached the toolkit before its frame did, and no event may follow
        // (kLateFrameExtents). Looked at again shortly.
        if (WindowManagerWays::kLateFrameExtents.on && frameRetries_ < kFrameRetries) {
            ++frameRetries_;
            port_.startTimer(kFrameRetryInterval);
        }
        return;
    }
    frameRetries_ = 0;
    if (!framedOnce_) {
        framedOnce_ = true;
        port_.firstFramed();
    }
    if (pending_) {
        const std::chrono::milliseconds waited = port_.now() - pendingSince_;
        const bool early = waited < kPlacementGrace;
        const bool near = WithinAPixel(read->frame, *pending_);
        const bool movedSince = gotThere_ && !near;
        gotThere_ = gotThere_ || near;
        // Framed, but not where it was put: the window manager placed it
        // itself (kManagerPlacesMappedWindow). Put back once, it stays.
        if (WindowManagerWays::kManagerPlacesMappedWindow.on && read->frame != *pending_ &&
            read->frame.size() == pending_->size() && mayPutBack_ && early && !movedSince) {
            mayPutBack_ = false;
            port_.putBack(*pending_, read->deviceExtents);
            pendingSince_ = port_.now();
            enter(State::Placing);
            port_.startTimer(kPlacementGrace);
            return;
        }
        if (read->frame != *pending_ && early && !movedSince) {
            enter(State::Placing);
            port_.startTimer(kPlacementGrace - waited);
            return;
        }
        pending_.reset();
        mayPutBack_ = false;
    }
    last_ = *read;
    if (state_ != State::Framed)
        port_.stopTimer();
    enter(State::Framed);
    if (told_.frameSettled)
        told_.frameSettled(read->frame);
}

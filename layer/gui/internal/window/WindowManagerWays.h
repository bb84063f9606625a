// The window managers' ways, and Qt's own X11 behaviour, that the layer
// adjusts for: one entry each, in this one place, saying what it is for,
// where it was seen and the test that fails without it. The code that makes
// an adjustment asks for its entry by name (`if constexpr (kX.on)`), so an
// adjustment is found from here, and one that is no longer needed is
// switched off here and its test run to see it. A test marked "(checked)"
// was seen failing with its entry switched off; the others name the test
// that drives the behaviour the entry was written for.
//
// Whether there is a window manager at all is asked once per window, when
// its TopLevelWindow is made (WindowTransaction::hasWindowManager).
#pragma once

namespace WindowManagerWays {

struct Way {
    bool on;
    const char* name;
    const char* what;  // what the adjustment is for
    const char* seen;  // where the behaviour was seen
    const char* test;  // the test that fails without it
};

// The client area is placed, not the frame: a frame position asked of Qt is
// turned into a client position with the frame's widths as Qt last saw
// them, which right after mapping are zero, so the window creeps by its
// frame on every round trip.
inline constexpr Way kClientNotFrame{true, "client-not-frame",
                                     "place the client area from the frame's widths as last read",
                                     "Qt 6.4 xcb under icewm, openbox, xfwm4", "e2e.drift, e2e.drift-cycles"};

// setGeometry to the place a hidden widget already records does not reach
// its native window, and the manager would place it anew: the frame
// position is passed on as well.
inline constexpr Way kFramePositionWhenHidden{true, "frame-position-when-hidden",
                                              "give a hidden window that keeps its native window its place again",
                                              "Qt 6.4 xcb, every manager", "e2e.drift, e2e.keyboard"};

// Mapping a window again while the manager still unmanages it can leave
// it never mapped: a show waits until WM_STATE is gone and the root is the
// window's parent again (at most WindowTransaction::kWithdrawalWait).
inline constexpr Way kWithdrawalRace{true, "withdrawal-race", "wait for the manager to let a hidden window go",
                                     "xfwm4 and openbox on fast Dock/Float", "e2e.drift-cycles, bench/cycle.sh"};

// The manager's move can reach the toolkit before its frame does, and no
// event follows: the frame is looked at again (kFrameRetries times).
inline constexpr Way kLateFrameExtents{true, "late-frame-extents", "look at an unframed shown window again",
                                       "icewm and xfwm4 on the first map", "e2e.session, e2e.monitors"};

// Right after a move Qt's cache mixes old and new values: the place asked
// for stands until the frame is seen there or kPlacementGrace has passed.
inline constexpr Way kStaleGeometry{true, "stale-geometry", "the place asked for stands against an older one",
                                    "every manager", "e2e.drift, e2e.drift-cycles"};

// A manager may place a window it maps again itself: xfwm4 pushes one
// partly off the screen inside it; i3 takes the client's place for its
// frame's (the window lands lower right by the frame's widths) and centres
// a floating window mapped at 0,0. The window is put back once per show,
// and then stays.
inline constexpr Way kManagerPlacesMappedWindow{
    true, "manager-places-mapped-window", "put a window back once where the manager moved it at map",
    "xfwm4 (off-screen edge), i3 (0,0 centred)", "e2e.monitors.xfwm4, e2e.wm-frame.i3 (checked)"};

// A manager that met an owned window before its owner was managed (the
// panel is shown before the host) does not keep it above the owner:
// WM_TRANSIENT_FOR is written again once the owner is framed.
inline constexpr Way kRenewOwner{true, "renew-owner", "name the owner again once it is framed", "openbox",
                                 "e2e.session.openbox"};

// The same managers may still stack the owner over it: when the owner
// becomes active the owned window is raised, only if it is below.
inline constexpr Way kStayAboveOwner{true, "stay-above-owner", "raise the owned window when found below its owner",
                                     "openbox", "e2e.session.openbox"};

// At a fractional scale the toolkit cannot name the frame's device pixel:
// the client area is put on it through the X server (PlaceClient).
inline constexpr Way kDevicePixel{true, "device-pixel", "put the client on the exact device pixel and size",
                                  "QT_SCALE_FACTOR=1.25/1.5/1.75/2, QT_FONT_DPI=144 under icewm",
                                  "e2e.drift-cycles.QT_SCALE_FACTOR=1.75, e2e.keyboard.QT_SCALE_FACTOR=2"};

// A manager that sets no _NET_FRAME_EXTENTS still frames the window: the
// frame is read from the window it reparented the client into, so the
// outer size asked for is not taken for the client size.
inline constexpr Way kFrameFromParent{true, "frame-from-parent",
                                      "read the frame from the manager's frame window without extents", "i3",
                                      "e2e.wm-frame.i3 (checked)"};

// The window manager drops a withdrawn window's state: the task-bar hint is
// sent again on every show of an owned window.
inline constexpr Way kSkipTaskbarEachShow{true, "skip-taskbar-each-show", "leave the task bar on every show",
                                          "icewm", "e2e.session"};

// A window iconified with its owner would be mapped iconic again.
inline constexpr Way kClearMinimisedOnMap{true, "clear-minimised-on-map", "map a window normal, not iconic",
                                          "icewm, xfwm4", "e2e.minimise-after-float, e2e.minimised-panel"};

// Without a manager the platform may place the window while showing it,
// with no move event (offscreen pushes a window at 0,0 inside the screen):
// the numbers are read right after mapping.
inline constexpr Way kNoManagerPlacesItself{
    true, "no-manager-places-itself", "read the numbers right after mapping", "offscreen, Xvfb with no manager",
    "Sequences/DockFloatTest.* (checked)"};

// At a scale other than 1 the toolkit tells the manager that the window
// grows in steps of round(scale) device pixels from a base of
// round(base * scale); the managers keep to them, so a client size the
// steps miss comes out a pixel short. The base is chosen to meet the
// client (Placement::ExactBaseSize), given to the native window after its
// first show, and the exact device size asked for again.
inline constexpr Way kExactSizeSteps{true, "exact-size-steps", "meet the client size with the size steps' base",
                                     "Qt 6.4 xcb at QT_SCALE_FACTOR=1.25/1.5/1.75 under icewm",
                                     "e2e.client-size.QT_SCALE_FACTOR=1.5 and =1.75 (checked)"};

// The toolkit names an owned tool window a utility window; KWin gives a
// utility window no minimise button while its owner shows. The floating
// panel is named an ordinary window (_NET_WM_WINDOW_TYPE_NORMAL) while
// hidden, or right after the show that made its native window; it stays
// transient for its owner.
inline constexpr Way kNormalWindowType{true, "normal-window-type", "keep the floating panel's minimise button",
                                       "kwin_x11 with Breeze title bars",
                                       "e2e.minimise-after-float.kwin (checked)"};

inline constexpr const Way* kAll[] = {&kClientNotFrame,
                                      &kFramePositionWhenHidden,
                                      &kWithdrawalRace,
                                      &kLateFrameExtents,
                                      &kStaleGeometry,
                                      &kManagerPlacesMappedWindow,
                                      &kRenewOwner,
                                      &kStayAboveOwner,
                                      &kDevicePixel,
                                      &kFrameFromParent,
                                      &kSkipTaskbarEachShow,
                                      &kClearMinimisedOnMap,
                                      &kNoManagerPlacesItself,
                                      &kExactSizeSteps,
                                      &kNormalWindowType};

}  // namespace WindowManagerWays

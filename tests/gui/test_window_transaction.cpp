// Showing, hiding and placing a top-level window, as a table of the
// transaction's transitions against a fake window system: from a state
// reached through the transaction's own requests, one request, event or
// timer, and what follows: the state, what the window system was asked to
// do, and the frame told to the form.
#include "gui/internal/window/WindowTransaction.h"

#include "../param_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using State = WindowTransaction::State;
using namespace std::chrono_literals;

namespace {

// Writes position, then size: kAsked becomes "100,80 449x496". The expected strings in the table
// depend on this exact format.
std::string Text(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// The window system as the transaction sees it, with everything it was
// asked to do written down in order.
class FakePort : public WindowPort {
public:
    explicit FakePort(bool withManager) : wm(withManager) {}
    bool wm;
    // Together with withdrawn below, this starts the fake as a window that was never mapped. map()
    // flips both flags, withdraw() just this one.
    bool visible = false;
    // Whether the window manager has let go of the window. Since withdraw() leaves it alone, a
    // test sets it to true itself to play the manager finishing, which may come much later than
    // the request.
    bool withdrawn = true;
    // What readFrame finds while the window is shown; nothing: not framed.
    std::optional<QRect> frame;
    // Left, top, right and bottom. A frame of 449x496 thus holds a client area of 441x472, whose
    // corner lies 4 right of and 20 below the frame's.
    QMargins extents{4, 20, 4, 4};
    // Where the reachability rule sends a frame, when it moves one.
    std::optional<QRect> reachableAnswer;
    // Moves when a test adds to it, so waits of any length are played through without real time
    // passing.
    std::chrono::milliseconds clock{0};
    // Set while a timer is armed. Nothing here fires it: a test calls timerFired() itself, whether
    // or not the interval has passed on the clock.
    std::optional<std::chrono::milliseconds> timer;
    // Holds requests that act on the window, and timer starts. Queries and stopTimer() leave no
    // entry, so the table does not list them.
    std::vector<std::string> log;

    bool hasWindowManager() const override { return wm; }
    bool isVisible() const override { return visible; }
    bool isWithdrawn() const override { return withdrawn; }
    // A frame set before the show stays unseen until map() has made the window visible, which lets
    // a row prepare it in advance.
    std::optional<Reading> readFrame() override
    {
        if (!visible || !frame)
            return std::nullopt;
        return Reading{*frame, extents, extents, frame->topLeft(), frame->marginsRemoved(extents).size()};
    }
    // Logs "place" when the position counts and "size" when it is left to the manager. The frame
    // is not changed here: the test decides where the window ends up.
    void place(const QRect& outer, const QRect& client, bool positioned) override
    {
        log.push_back(std::string(positioned ? "place " : "size ") + Text(outer) + " client " + Text(client));
    }
    void sizeContent(const QSize& client) override
    {
        log.push_back("size content " + std::to_string(client.width()) + "x" + std::to_string(client.height()));
    }
    void placeOnDevicePixel(const QRect& outer, const Reading&) override { log.push_back("pixel " + Text(outer)); }
    // Unlike place(), this moves the frame at once, so the next look finds the window where it was
    // wanted.
    void putBack(const QRect& wanted, const QMargins&) override
    {
        log.push_back("put back " + Text(wanted));
        frame = wanted;
    }
    // Sends the frame back unchanged unless a test has set an answer.
    QRect reachable(const QRect& outer, const QMargins&) const override { return reachableAnswer.value_or(outer); }
    void map() override
    {
        log.push_back("map");
        visible = true;
        withdrawn = false;
    }
    void bringForward() override { log.push_back("forward"); }
    void withdraw() override
    {
        log.push_back("withdraw");
        visible = false;
    }
    void firstFramed() override { log.push_back("first framed"); }
    // A second start replaces the running timer, as there is a single slot. The interval is logged
    // in milliseconds, for example "timer 50".
    void startTimer(std::chrono::milliseconds interval) override
    {
        timer = interval;
        log.push_back("timer " + std::to_string(interval.count()));
    }
    void stopTimer() override { timer.reset(); }
    std::chrono::milliseconds now() const override { return clock; }
};

// The port is declared before the transaction because members are built in that order and the
// transaction is handed the port. The callbacks capture this, so a Fixture must stay where it was
// built and is passed by reference.
struct Fixture {
    explicit Fixture(bool wm = true) : port(wm) {}
    FakePort port;
    std::vector<std::string> settled;
    int shown = 0;
    WindowTransaction transaction{port,
                                  {[this](const QRect& r) { settled.push_back(Text(r)); }, [this] { ++shown; }}};
};

// Both rectangles have the same size and differ in position, which matters: a window framed
// elsewhere at the size asked for is put back, one of another size is not.
const QRect kAsked(100, 80, 449, 496);
const QRect kElsewhere(300, 200, 449, 496);

// Shown under a window manager and framed where it was asked to go.
void Framed(Fixture& f)
{
    f.transaction.show(kAsked, true, false);
    // The frame turns up after the show, as under a real manager, and windowChanged() makes the
    // transaction read it. From then on the frame widths are known too.
    f.port.frame = kAsked;
    f.transaction.windowChanged();
}

// Hidden again, the manager not yet done withdrawing it.
void Releasing(Fixture& f)
{
    Framed(f);
    f.transaction.hide();
    // False means the manager still holds the window; a show made now has to wait instead of
    // mapping.
    f.port.withdrawn = false;
}

// A show waiting for the withdrawal.
void Withdrawing(Fixture& f)
{
    Releasing(f);
    // With the window still held, this show maps nothing yet. The rectangle is kept for later,
    // which is why the rows starting here map at kElsewhere and not at kAsked.
    f.transaction.show(kElsewhere, true, false);
}

// One row of the table. The lists cover what the event caused, since the test empties both records
// once the starting state is reached. The manager flag comes last with a default, so that most
// rows can leave it out.
struct Transition {
    const char* name;
    std::function<void(Fixture&)> from;  // reaches the starting state
    std::function<void(Fixture&)> event;
    State to;
    std::vector<std::string> asked;    // what the window system is asked, in order
    std::vector<std::string> settled;  // the frames told to the form
    bool wm = true;                    // whether there is a window manager
};

void PrintTo(const Transition& t, std::ostream* out)
{
    *out << t.name;
}

// For rows that start from a newly built transaction.
void None(Fixture&) {}

// The client rectangle equals the outer one until a frame has been read. After that the margins
// come off: 300,200 449x496 gives 304,220 441x472. The timer entries tell the waits apart: 50
// while a frame is missing, 1000 in Placing, 5 in Withdrawing.
const Transition kTransitions[] = {
    {"hidden, no manager: show maps and takes the platform's frame at once",
     [](Fixture& f) { f.port.frame = QRect(0, 0, 449, 496); },
     [](Fixture& f) { f.transaction.show(kAsked, true, false); },
     State::Framed,
     // (no manager: the frame widths are Qt's, none yet)
     {"place 100,80 449x496 client 100,80 449x496", "map", "first framed", "forward"},
     {"0,0 449x496"},
     false},
    {"hidden, manager: show places, maps and waits for the frame",
     None,
     [](Fixture& f) { f.transaction.show(kAsked, true, false); },
     State::Mapping,
     {"place 100,80 449x496 client 100,80 449x496", "map", "pixel 100,80 449x496", "forward"},
     {}},
    {"hidden, first show: the manager picks the place, only the size is set",
     None,
     [](Fixture& f) { f.transaction.show(kAsked, false, false); },
     State::Mapping,
     {"size 100,80 449x496 client 100,80 449x496", "map", "pixel 100,80 449x496", "forward"},
     {}},
    {"hidden, shown again where the caption cannot be grabbed: placed where the rule says",
     [](Fixture& f) { f.port.reachableAnswer = QRect(0, 0, 449, 496); },
     [](Fixture& f) { f.transaction.show(kAsked, true, true); },
     State::Mapping,
     {"place 0,0 449x496 client 0,0 449x496", "map", "pixel 0,0 449x496", "forward"},
     {}},
    {"mapping: not framed yet, looked at again shortly",
     [](Fixture& f) { f.transaction.show(kAsked, true, false); },
     [](Fixture& f) { f.transaction.windowChanged(); },
     State::Mapping,
     {"timer 50"},
     {}},
    {"mapping: framed where asked, settled",
     [](Fixture& f) { f.transaction.show(kAsked, true, false); },
     [](Fixture& f) {
         // The timer leads to the same look at the frame as a window event does, so settling does
         // not depend on another event arriving.
         f.port.frame = kAsked;
         f.transaction.timerFired();
     },
     State::Framed,
     {"first framed"},
     {"100,80 449x496"}},
    {"mapping: framed elsewhere at the same size, put back once",
     [](Fixture& f) { f.transaction.show(kAsked, true, false); },
     [](Fixture& f) {
         // Off by 200 and 120 but of the size asked for, so it is put back. Nothing is told to the
         // form yet, as the state is Placing.
         f.port.frame = kElsewhere;
         f.transaction.windowChanged();
     },
     State::Placing,
     {"first framed", "put back 100,80 449x496", "timer 1000"},
     {}},
    {"placing: the frame arrives where asked, settled",
     [](Fixture& f) {
         f.transaction.show(kAsked, true, false);
         // The look that follows asks for the window to be put back, and the fake then sets the
         // frame to kAsked. The event can therefore be a bare windowChanged().
         f.port.frame = kElsewhere;
         f.transaction.windowChanged();
     },
     [](Fixture& f) { f.transaction.windowChanged(); },
     State::Framed,
     {},
     {"100,80 449x496"}},
    {"mapping: framed a pixel from where asked (rounded on a monitor of another scale), waits for the exact place",
     [](Fixture& f) { f.transaction.show(kAsked, true, false); },
     [](Fixture& f) {
         // The left edge, width and height are each one off. That is near enough not to be put
         // back, yet not exact, so the transaction waits before telling the form.
         f.port.frame = QRect(101, 80, 448, 497);
         f.transaction.windowChanged();
     },
     State::Placing,
     {"first framed", "timer 1000"},
     {}},
    {"framed a pixel off: the user's move right after it is the form's",
     [](Fixture& f) {
         f.transaction.show(kAsked, true, false);
         f.port.frame = QRect(101, 80, 448, 497);
         f.transaction.windowChanged();
     },
     [](Fixture& f) {
         // A quarter of the grace leaves it still running. The new frame has the size asked for,
         // yet is taken as the user's move and not put back. hide() takes the frame once more,
         // hence the same entry twice.
         f.port.clock += WindowTransaction::kPlacementGrace / 4;
         f.port.frame = kElsewhere;
         f.transaction.windowChanged();
         f.transaction.hide();
     },
     State::Releasing,
     {"withdraw"},
     {"300,200 449x496", "300,200 449x496"}},
    {"placing: still elsewhere when the grace is over, that frame is the form's",
     [](Fixture& f) {
         f.transaction.show(kAsked, true, false);
         f.port.frame = QRect(300, 200, 460, 500);  // another size: not put back
         f.transaction.windowChanged();
     },
     [](Fixture& f) {
         // Both steps are needed: the clock says that the grace has passed, and the call stands in
         // for the timer that the fake never fires.
         f.port.clock += WindowTransaction::kPlacementGrace;
         f.transaction.timerFired();
     },
     State::Framed,
     {},
     {"300,200 460x500"}},
    {"framed: the user moves the window, the new frame is told",
     Framed,
     [](Fixture& f) {
         // The same frame that is put back while mapping is accepted here, because the window had
         // already settled.
         f.port.frame = kElsewhere;
         f.transaction.windowChanged();
     },
     State::Framed,
     {},
     {"300,200 449x496"}},
    {"framed: the form places the shown window, which waits for its frame there",
     Framed,
     [](Fixture& f) { f.transaction.place(kElsewhere, true); },
     State::Placing,
     {"place 300,200 449x496 client 304,220 441x472", "pixel 300,200 449x496", "timer 1000"},
     {}},
    {"framed: hide takes the frame, then withdraws",
     Framed,
     [](Fixture& f) { f.transaction.hide(); },
     State::Releasing,
     {"withdraw"},
     {"100,80 449x496"}},
    {"framed, no manager: hide leaves nothing to wait for",
     [](Fixture& f) { f.port.frame = kAsked; },
     [](Fixture& f) {
         // The show is part of the event in this row, so its records are emptied by hand and the
         // expected lists hold what hide() does alone.
         f.transaction.show(kAsked, true, false);
         f.port.log.clear();
         f.settled.clear();
         f.transaction.hide();
     },
     State::Hidden,
     {"withdraw"},
     {"100,80 449x496"},
     false},
    {"framed: docked, the frame is told and nothing withdrawn",
     Framed,
     [](Fixture& f) { f.transaction.leave(false); },
     State::Hidden,
     {},
     {"100,80 449x496"}},
    {"releasing: the form places the hidden window, only the content is sized",
     Releasing,
     [](Fixture& f) { f.transaction.place(kElsewhere, true); },
     State::Releasing,
     {"size content 441x472"},
     {}},
    {"releasing: show while the manager still holds it waits",
     Releasing,
     [](Fixture& f) { f.transaction.show(kElsewhere, true, false); },
     State::Withdrawing,
     {"timer 5"},
     {}},
    {"releasing: show once the manager has let go maps at once",
     [](Fixture& f) {
         Releasing(f);
         // Has to follow Releasing(), which sets the flag to false. With it true, the show skips
         // Withdrawing and maps directly.
         f.port.withdrawn = true;
     },
     [](Fixture& f) { f.transaction.show(kElsewhere, true, false); },
     State::Mapping,
     {"place 300,200 449x496 client 304,220 441x472", "map", "pixel 300,200 449x496", "forward"},
     {}},
    {"withdrawing: still held, looked at again",
     Withdrawing,
     [](Fixture& f) {
         // Less than the whole wait, and the manager has not let go, so the timer is armed again
         // for another look.
         f.port.clock += 5ms;
         f.transaction.timerFired();
     },
     State::Withdrawing,
     {"timer 5"},
     {}},
    {"withdrawing: let go, mapped",
     [](Fixture& f) {
         Withdrawing(f);
         // Set after the waiting show has been made; set before it, that show would map at once
         // and the row would start in Mapping.
         f.port.withdrawn = true;
     },
     [](Fixture& f) { f.transaction.timerFired(); },
     State::Mapping,
     {"place 300,200 449x496 client 304,220 441x472", "map", "pixel 300,200 449x496", "forward"},
     {}},
    {"withdrawing: held for the whole wait, mapped anyway",
     Withdrawing,
     [](Fixture& f) {
         // The withdrawn flag stays false. Mapping after the full wait keeps a manager that never
         // lets go from holding the window off the screen for good.
         f.port.clock += WindowTransaction::kWithdrawalWait;
         f.transaction.timerFired();
     },
     State::Mapping,
     {"place 300,200 449x496 client 304,220 441x472", "map", "pixel 300,200 449x496", "forward"},
     {}},
    {"withdrawing: hidden again before the manager let go, nothing is mapped",
     Withdrawing,
     [](Fixture& f) { f.transaction.hide(); },
     State::Releasing,
     {},
     {}},
};

class WindowTransactionTransitions : public testing::TestWithParam<Transition> {};

TEST_P(WindowTransactionTransitions, GoesWhereTheTableSays)
{
    const Transition& t = GetParam();
    Fixture f(t.wm);
    t.from(f);
    // Drops what reaching the starting state left behind, so that the lists below compare with the
    // event's own doings.
    f.port.log.clear();
    f.settled.clear();
    t.event(f);
    // Compared by name, so a failure prints readable states; the std::string makes it a comparison
    // of contents, not of addresses.
    EXPECT_EQ(StateName(f.transaction.state()), std::string(StateName(t.to)));
    EXPECT_EQ(f.port.log, t.asked);
    EXPECT_EQ(f.settled, t.settled);
}

INSTANTIATE_TEST_SUITE_P(Table, WindowTransactionTransitions, testing::ValuesIn(kTransitions),
                         [](const testing::TestParamInfo<Transition>& info) {
                             // Row names hold spaces, commas and colons, which gtest refuses in
                             // test names, so the helper builds one from the index and the name.
                             return docknodes_test::IndexedParamName(info.index, info.param.name);
                         });

// The frame is looked for again a bounded number of times, and the window
// manager's first framing is passed on once.
TEST(WindowTransaction, LooksForAMissingFrameABoundedNumberOfTimes)
{
    Fixture f;
    f.transaction.show(kAsked, true, false);
    f.transaction.windowChanged();  // the first failed look arms the timer
    int looks = 0;
    // Ends when a look arms no new timer. The cap of 1000 makes endless retrying fail the count
    // below instead of hanging the test.
    for (; f.port.timer && looks < 1000; ++looks) {
        // Emptied first, as a timer that has fired is no longer running; a value found afterwards
        // was set by this look.
        f.port.timer.reset();
        f.transaction.timerFired();
    }
    EXPECT_EQ(looks, WindowTransaction::kFrameRetries);
    // Giving up on the timer does not leave Mapping, so a frame that arrives later is still picked
    // up by a window event.
    EXPECT_EQ(f.transaction.state(), State::Mapping);
    f.port.frame = kAsked;
    f.transaction.windowChanged();
    // The second event finds the same frame: it is told to the form again, but the first framing
    // is not repeated.
    f.transaction.windowChanged();
    EXPECT_EQ(std::count(f.port.log.begin(), f.port.log.end(), "first framed"), 1);
    EXPECT_EQ(f.settled, (std::vector<std::string>{"100,80 449x496", "100,80 449x496"}));
}

// The form is told the window is on the screen once per show, after the
// window was mapped, also when the show had to wait for the withdrawal.
TEST(WindowTransaction, TellsTheFormTheWindowIsShownAfterMapping)
{
    Fixture f;
    Withdrawing(f);
    // Reaching this state already took one show, so the test compares with the count from here
    // instead of with a fixed number.
    const int before = f.shown;
    f.port.withdrawn = true;
    f.transaction.timerFired();
    EXPECT_EQ(f.shown, before + 1);
    EXPECT_TRUE(f.port.visible);
}

}  // namespace

// main.cpp's failure guard, one forked child per case so that each gets a
// fresh application object.
//
// The panel's form in this executable (data/Unit2-with-failure-probe.form)
// is the program's Unit2.form with one more component at the end:
//
//     object Form2: TForm2
//       Memo1, Button1, Button2, TreeView1   (as in the program)
//       object FailureProbe: TFailureProbe   <- fails in Loaded, on demand
//
// The form reader calls Loaded on every component it built while the
// panel's constructor runs inside Application->CreateForm(&Form2), so an
// armed probe is a failure from the middle of the real start-up sequence,
// of whatever type the case throws. Unarmed, it does nothing.
#include <gtest/gtest.h>

#include "guarded_start.h"

#include "core/Component.h"
#include "core/Exceptions.h"
#include "core/Registry.h"
#include "gui/Application.h"
#include "gui/Forms.h"

#include <cstdlib>
#include <functional>
#include <new>
#include <string>

namespace {

std::function<void()> probeFailure;

class TFailureProbe : public TComponent {
public:
    using TComponent::TComponent;
    void Loaded() override
    {
        if (probeFailure)
            probeFailure();
    }
};

const bool registeredProbe = RegisterClass<TFailureProbe, TComponent>("TFailureProbe");

struct GuardCase {
    const char* label;
    std::function<void()> prepare;  // runs in the child before docknodes_main
    std::string boxText;
    bool hostCreated;  // Form1 exists once the failure is caught
};

void PrintTo(const GuardCase& c, std::ostream* os)
{
    *os << c.label;
}

template <class Failure>
std::function<void()> PanelFails(Failure failure)
{
    return [failure] { probeFailure = [failure] { throw failure; }; };
}

class StartGuardTest : public ::testing::TestWithParam<GuardCase> {};

TEST_P(StartGuardTest, ShowsOneBoxAndReturnsZero)
{
    const GuardCase& c = GetParam();
    const GuardedStartReport report = RunGuardedStartInChild(c.prepare);

    ASSERT_TRUE(report.exitedNormally) << "the child ended by signal " << report.signal;
    ASSERT_TRUE(report.complete) << "the child did not report after docknodes_main";
    EXPECT_EQ(report.returned, 0);
    EXPECT_EQ(report.exitCode, 0);
    ASSERT_EQ(report.boxes.size(), 1u);
    EXPECT_EQ(report.boxes[0].text, c.boxText);
    EXPECT_EQ(report.boxes[0].caption, report.title);
    EXPECT_EQ(report.title, "app_guard_tests");
    EXPECT_EQ(report.hostCreated, c.hostCreated);
    EXPECT_FALSE(report.hostEverShown);
    EXPECT_FALSE(report.panelReferenceSet) << "Form2 must be emptied when its constructor fails";
}

// A "." is appended when the last byte sorts after "." (unsigned), so
// letters, digits, "?" and bytes of a multi-byte character get one; ".",
// "!", ")" and an empty message do not.
INSTANTIATE_TEST_SUITE_P(
    PanelConstructorFails, StartGuardTest,
    ::testing::Values(
        GuardCase{"ExceptionEndingInALetter", PanelFails(Exception("Disk full")), "Disk full.", true},
        GuardCase{"ExceptionEndingInADigit", PanelFails(Exception("Error 42")), "Error 42.", true},
        GuardCase{"ExceptionEndingInAQuestionMark", PanelFails(Exception("Really?")), "Really?.", true},
        GuardCase{"ExceptionEndingInAFullStop", PanelFails(Exception("Stopped.")), "Stopped.", true},
        GuardCase{"ExceptionEndingInAnExclamationMark", PanelFails(Exception("Stop!")), "Stop!", true},
        GuardCase{"ExceptionEndingInANonAsciiByte", PanelFails(Exception("Knoten \xC3\xBC")), "Knoten \xC3\xBC.",
                  true},
        GuardCase{"ExceptionWithAnEmptyMessage", PanelFails(Exception("")), "", true},
        // Caught by reference: a derived exception keeps its own message.
        GuardCase{"LayerExceptionSubclass", PanelFails(EListError("List index out of bounds (7)")),
                  "List index out of bounds (7)", true},
        // Anything that is not an Exception shows an empty box, even a
        // standard exception that has a message of its own.
        GuardCase{"ThrownInt", PanelFails(7), "", true},
        GuardCase{"StandardBadAlloc", PanelFails(std::bad_alloc()), "", true},
        GuardCase{"EAbortIsShownByTheGuard", PanelFails(EAbort("Aborted at start")), "Aborted at start.", true}),
    [](const ::testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.label); });

// Initialize fails by itself when the X11 platform has no display; the
// guard shows that message too and the host is never created.
INSTANTIATE_TEST_SUITE_P(
    InitializeFails, StartGuardTest,
    ::testing::Values(GuardCase{"NoDisplay",
                                [] {
                                    setenv("QT_QPA_PLATFORM", "xcb", 1);
                                    unsetenv("DISPLAY");
                                    unsetenv("WAYLAND_DISPLAY");
                                },
                                "no display to show windows on: DISPLAY is not set.", false},
                      // A display named but not there: the layer's probe
                      // connection fails before the toolkit would abort.
                      GuardCase{"UnreachableDisplay",
                                [] {
                                    setenv("QT_QPA_PLATFORM", "xcb", 1);
                                    setenv("DISPLAY", "unix:/nonexistent-docknodes-test:0", 1);
                                    unsetenv("WAYLAND_DISPLAY");
                                },
                                "cannot open the display \"unix:/nonexistent-docknodes-test:0\"", false}),
    [](const ::testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.label); });

}  // namespace

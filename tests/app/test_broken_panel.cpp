// main.cpp's failure guard with a panel form that cannot be read: this
// executable embeds data/Unit2-unknown-click-method.form as TFORM2, the
// program's form with Button1's OnClick naming a method TForm2 does not
// publish ("Button1Clik"). The panel's constructor fails with the reader's
// EFormResourceError; the guard shows it once and the program ends cleanly
// without ever showing the host.
#include <gtest/gtest.h>

#include "guarded_start.h"

#include <regex>

namespace {

TEST(BrokenPanelForm, ShowsTheResourceErrorOnceAndNeverShowsTheHost)
{
    const GuardedStartReport report = RunGuardedStartInChild([] {});

    ASSERT_TRUE(report.exitedNormally) << "the child ended by signal " << report.signal;
    ASSERT_TRUE(report.complete) << "the child did not report after docknodes_main";
    EXPECT_EQ(report.returned, 0);
    EXPECT_EQ(report.exitCode, 0);
    ASSERT_EQ(report.boxes.size(), 1u);
    EXPECT_EQ(report.boxes[0].caption, "app_broken_panel_tests");
    // The message names the resource, the byte offset, the object path and
    // the reason; it ends in a quote, which sorts before ".", so no "." follows.
    EXPECT_TRUE(std::regex_match(report.boxes[0].text,
                                 std::regex("TFORM2 at byte [0-9]+: Form2\\.Button1: property 'OnClick': "
                                            "unknown method 'Button1Clik'")))
        << report.boxes[0].text;
    EXPECT_TRUE(report.hostCreated);
    EXPECT_FALSE(report.hostEverShown);
    EXPECT_FALSE(report.panelReferenceSet);
}

}  // namespace

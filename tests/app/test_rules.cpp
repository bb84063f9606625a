// The two text rules of the exception box: its caption, the title made from
// the executable's path, and its text, the message with a "." appended
// when the last byte sorts after "." (compared unsigned).
#include <gtest/gtest.h>

#include "gui/Application.h"
#include "gui/Forms.h"

#include <string>

#include "../param_name.h"

namespace {

struct TextCase {
    const char* input;
    const char* expected;
};

class TitleRuleTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TitleRuleTest, FromExecutablePath)
{
    EXPECT_EQ(TitleFromExecutable(GetParam().input).str(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, TitleRuleTest,
    ::testing::Values(TextCase{"docknodes", "docknodes"}, TextCase{"/usr/bin/DockNodes.bin", "Docknodes"},
                      TextCase{"my.Prog.x", "my"},
                      // The dots of a directory are not the name's.
                      TextCase{"/opt/my.tools.d/DockNodes", "Docknodes"}, TextCase{"./build/DOCK.NODES", "Dock"},
                      // A leading dot leaves nothing before the cut.
                      TextCase{"/home/u/.docknodes", ""}, TextCase{"", ""},
                      // Only ASCII capitals are folded; other bytes pass unchanged.
                      TextCase{"/usr/bin/\xC3\x84RGER", "\xC3\x84rger"}),
    [](const auto& info) { return docknodes_test::IndexedParamName(info.index, info.param.input); });

class BoxTextRuleTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(BoxTextRuleTest, FromMessage)
{
    EXPECT_EQ(ExceptionBoxText(GetParam().input).str(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Messages, BoxTextRuleTest,
                         ::testing::Values(TextCase{"", ""}, TextCase{"Disk full", "Disk full."},
                                           TextCase{"Error 42", "Error 42."}, TextCase{"Really?", "Really?."},
                                           TextCase{"Stopped.", "Stopped."}, TextCase{"Stop!", "Stop!"},
                                           // "," is 0x2C and "/" 0x2F: either side of "." (0x2E).
                                           TextCase{"a,", "a,"}, TextCase{"a/", "a/."}, TextCase{"(7)", "(7)"},
                                           TextCase{"line\n", "line\n"},
                                           // A UTF-8 continuation byte is above 0x7F: it sorts
                                           // after "." only when bytes compare unsigned.
                                           TextCase{"Knoten \xC3\xBC", "Knoten \xC3\xBC."},
                                           TextCase{"\xE7\xAF\x80\xE7\x82\xB9", "\xE7\xAF\x80\xE7\x82\xB9."}),
                         [](const auto& info) {
                             return docknodes_test::IndexedParamName(info.index, info.param.input);
                         });

}  // namespace

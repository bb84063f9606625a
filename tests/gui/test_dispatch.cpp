// The dispatch point hands failures to the handler the application installed;
// with none installed a failure is still seen, on the standard error, and
// never leaves Dispatch.
#include <gtest/gtest.h>

#include "core/Exceptions.h"
#include "gui/internal/platform/Dispatch.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Takes the handler away for one test and puts the application's back.
class DispatchTest : public ::testing::Test {
protected:
    // SetFailureHandler returns the handler it replaces, which TearDown needs to put back.
    void SetUp() override { saved_ = SetFailureHandler(nullptr); }
    void TearDown() override { SetFailureHandler(saved_); }

private:
    FailureHandler saved_;
};

// An exception_ptr can only be inspected by rethrowing it, so the pointer must not be null. A
// thrown int such as 42 misses the first catch and gets the fixed text.
std::string MessageOf(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "(not an exception)";
    }
}

TEST_F(DispatchTest, FailuresReachTheInstalledHandler)
{
    std::vector<std::string> seen;
    SetFailureHandler([&](std::exception_ptr failure) { seen.push_back(MessageOf(failure)); });
    Dispatch([] { throw Exception("disk full"); });
    Dispatch([] { throw 42; });
    // A callable that returns normally adds nothing, so three calls leave two entries.
    Dispatch([] {});
    EXPECT_EQ(seen, (std::vector<std::string>{"disk full", "(not an exception)"}));
}

TEST_F(DispatchTest, WithNoHandlerAFailureIsWrittenToStandardError)
{
    struct Case {
        const char* label;
        // A plain function pointer suffices because the lambdas in the table capture nothing.
        void (*fail)();
        const char* expected;  // nullptr: nothing written
    };
    // A failure with a message is written after a colon; 42 carries none, so its line ends without
    // one. EAbort stays silent even here.
    const Case cases[] = {
        {"Exception", [] { throw Exception("disk full"); }, "failure with no application to show it: disk full\n"},
        {"std::exception", [] { throw std::runtime_error("bad state"); },
         "failure with no application to show it: bad state\n"},
        {"anything else", [] { throw 42; }, "failure with no application to show it\n"},
        {"EAbort", [] { throw EAbort("stopped"); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Capture starts before Dispatch and ends when the text is fetched, so each case sees only
        // its own output.
        testing::internal::CaptureStderr();
        Dispatch([&] { c.fail(); });
        const std::string written = testing::internal::GetCapturedStderr();
        EXPECT_EQ(written, c.expected ? c.expected : "");
    }
}

TEST_F(DispatchTest, AHandlerThatThrowsIsReportedNotPassedOn)
{
    // The handler's own failure is what gets reported: "box failed" appears, and the original
    // "disk full" does not.
    SetFailureHandler([](std::exception_ptr) { throw std::runtime_error("box failed"); });
    testing::internal::CaptureStderr();
    Dispatch([] { throw Exception("disk full"); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "failure with no application to show it: box failed\n");
}

}  // namespace

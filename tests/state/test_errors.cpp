// How a failure is described for both front ends: the user's errors by their
// text, a bug as one.
#include <gtest/gtest.h>

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "simulation/simulation.h"
#include "state/errors.h"

namespace varnock {
namespace {

// Sends a table of exceptions through describeError and checks the start of each text, the exit
// status and whether the text asks for a report. InputError, OutputError, Error, std::out_of_range
// and std::bad_alloc count as the user's and give kExitBadInput. InternalError, std::length_error
// and a thrown int count as bugs and give kExitInternal, so the std exceptions fall on both sides.
TEST(DescribeError, UserErrorsAndBugsAreToldApart) {
    struct Case {
        // An exception_ptr can hold a thrown value of any type, even the int 42, which has no
        // what() to quote.
        std::exception_ptr error;
        std::string text;  // the start of the description
        int status;
    };
    const Case cases[] = {
        {std::make_exception_ptr(InputError("children.ped", 3, "expected 3 fields")),
         "error: children.ped:3: expected 3 fields", kExitBadInput},
        {std::make_exception_ptr(OutputError("out/x.txt", "No space left on device")),
         "error: out/x.txt: cannot write: No space left on device", kExitBadInput},
        {std::make_exception_ptr(Error("people No. 40 does not match")), "error: people No. 40", kExitBadInput},
        {std::make_exception_ptr(std::out_of_range("member index 3 is outside")), "error: member index 3",
         kExitBadInput},
        {std::make_exception_ptr(std::bad_alloc()), "error: out of memory", kExitBadInput},
        {std::make_exception_ptr(InternalError("internal error at a.cpp:7: x > 0")), "internal error at a.cpp:7: x > 0",
         kExitInternal},
        {std::make_exception_ptr(std::length_error("vector")), "internal error: vector", kExitInternal},
        {std::make_exception_ptr(42), "internal error: an unknown exception", kExitInternal},
    };
    for (const auto& c : cases) {
        const ErrorReport report = describeError(c.error);
        // rfind from position 0 can match only there, which makes this a prefix test.
        EXPECT_EQ(report.text.rfind(c.text, 0), 0u) << report.text;
        EXPECT_EQ(report.status, c.status) << report.text;
        const bool asksForReport = report.text.find("please report") != std::string::npos;
        // Checked both ways: a bug must ask for a report and a user error must not.
        EXPECT_EQ(asksForReport, c.status == kExitInternal) << report.text;
    }
}

}  // namespace
}  // namespace varnock

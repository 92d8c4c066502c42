// The meiosis stop's exit: its text, then the window, then the prompt, and
// status one.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/errors.h"
#include "simulation/simulation.h"

namespace varnock {
namespace {

TEST(MeiosisStopExit, TextThenTheWindowThenThePromptAndStatusOne) {
    std::ostringstream console;
    std::string shownAfter;
    const int status = reportMeiosisStop(
        MeiosisStop("ERROR:\tp cannot generate a diseased haplotype!"), console,
        [&](const std::string& text) { shownAfter = console.str() + "|" + text; });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(console.str(), "ERROR:\tp cannot generate a diseased haplotype!\nPlease press any key to exit...\n");
    EXPECT_EQ(shownAfter, "ERROR:\tp cannot generate a diseased haplotype!\n|ERROR:\tp cannot generate a diseased haplotype!");
}

}  // namespace
}  // namespace varnock

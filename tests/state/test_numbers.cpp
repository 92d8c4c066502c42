// Numbers read as whole tokens, printed as the default stream format, and
// printed shortest yet read back exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "state/numbers.h"

namespace varnock {
namespace {

// A token counts only if the number uses all of it: "12a" and "1.5" begin with digits but are
// refused as integers. So are a sign without digits and a value too large for a 32-bit int. "nan"
// is refused as a real.
TEST(Numbers, NumbersParseWholeTokensOnly) {
    int i = 0;
    double d = 0;
    EXPECT_TRUE(parseInt("-12", i));
    EXPECT_EQ(i, -12);
    EXPECT_TRUE(parseInt("+7", i));
    EXPECT_EQ(i, 7);
    for (const char* bad : {"", "12a", "1.5", "abc", "99999999999", "+", "-"}) EXPECT_FALSE(parseInt(bad, i)) << bad;
    EXPECT_TRUE(parseReal("1e-3", d));
    EXPECT_EQ(d, 0.001);
    for (const char* bad : {"", "x", "1.2.3", "nan"}) EXPECT_FALSE(parseReal(bad, d)) << bad;
}

// Six significant digits: 5/6 is cut to 0.833333 and 1234567 rounds to 1.23457e+06.
TEST(Numbers, RealsPrintLikeTheDefaultStreamFormat) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {{0.5005, "0.5005"}, {1.0, "1"}, {5.0 / 6.0, "0.833333"}, {1.5, "1.5"}, {0.0, "0"},
                 {1e-5, "1e-05"}, {1234567.0, "1.23457e+06"}};
    for (const auto& c : cases) {
        std::string out;
        appendReal(out, c.value);
        EXPECT_EQ(out, c.text);
    }
}

// Sixteen digits are enough to identify the double written here with seventeen. NaN and infinity
// have no digits to print and become null.
TEST(ShortestReal, ReadsBackExactly) {
    const std::pair<double, const char*> cases[] = {
        {0.92, "0.92"}, {1, "1"}, {0, "0"}, {0.96899224806201545, "0.9689922480620154"}, {1e-7, "1e-07"},
        {-2.5, "-2.5"}, {std::nan(""), "null"}, {INFINITY, "null"},
    };
    for (const auto& [value, text] : cases) {
        std::string out;
        appendShortestReal(out, value);
        EXPECT_EQ(out, text);
    }
}

}  // namespace
}  // namespace varnock

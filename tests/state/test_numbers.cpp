// Numbers read as whole tokens and printed as the default stream format.
#include <gtest/gtest.h>

#include <string>

#include "state/numbers.h"

namespace varnock {
namespace {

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

}  // namespace
}  // namespace varnock

}  // namespace
}  // namespace varnock

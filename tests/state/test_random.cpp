// The generator: the runtime library's sequence, draws on [0, 1], the fixed
// seed that replaces the clock, and limits compared as one draw at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "state/random.h"

namespace varnock {
namespace {

TEST(Random, MatchesTheRuntimeLibrarySequence) {
    Random random;  // unseeded state is 1
    EXPECT_EQ(random.next(), 41);
    EXPECT_EQ(random.next(), 18467);
    EXPECT_EQ(random.next(), 6334);
    EXPECT_EQ(random.next(), 26500);
    random.seed(0);
    EXPECT_EQ(random.next(), 38);
    EXPECT_EQ(random.next(), 7719);
    random.seed(7);
    const int first = random.next();
    random.seed(7);
    EXPECT_EQ(random.next(), first);
}

TEST(Random, UniformIncludesOne) {
    Random random;
    random.script({32767, 0, 16383});
    EXPECT_EQ(random.uniform(), 1.0);
    EXPECT_EQ(random.uniform(), 0.0);
    EXPECT_DOUBLE_EQ(random.uniform(), 16383 / 32767.0);
}

TEST(Random, FixedSeedReplacesTheClock) {
    Random random;
    random.setFixedSeed(1234u);
    EXPECT_EQ(random.reseed(), 1234u);
    Random other;
    other.seed(1234u);
    EXPECT_EQ(random.next(), other.next());
}

TEST(Random, DrawBelowAndDrawAtMostMatchOneDrawAtATime) {
    // Limits on, just beside and between the draws' values r / 32767.0, and
    // ones no draw compares with as a number.
    std::vector<double> pool = {0.0, 1.0, -0.5, 2.0, std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (int r : {0, 1, 2, 3, 100, 16383, 16384, 32766, 32767}) {
        const double at = r / 32767.0;
        pool.insert(pool.end(), {at, std::nextafter(at, 0.0), std::nextafter(at, 2.0), (r + 0.5) / 32767.0});
    }
    std::uint32_t mix = 12345;
    auto pick = [&]() {
        mix = mix * 1103515245u + 12345u;
        return mix >> 8;
    };
    // Every value a draw can take against every limit of the pool.
    for (double limit : pool) {
        int expected = -1;
        for (int r = 0; r <= Random::kMax; ++r) {
            if (r / 32767.0 <= limit) expected = r;
        }
        ASSERT_EQ(Random::drawLimit(limit), expected) << "limit " << limit;
    }
    // Lengths beside the four- and eight-draw rounds.
    for (std::size_t n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 11, 13, 15, 16, 17, 24, 31, 33, 100}) {
        for (int trial = 0; trial < 400; ++trial) {
            std::vector<double> limits(n);
            for (auto& limit : limits) limit = pool[pick() % pool.size()];
            const std::uint32_t seed = pick();
            std::vector<int> script;
            for (std::size_t s = pick() % 3; s > 0; --s) script.push_back(static_cast<int>(pick() % 32768));
            Random one, all;
            one.seed(seed);
            all.seed(seed);
            one.script(script);
            all.script(script);
            std::vector<std::size_t> expected, got;
            for (std::size_t k = 0; k < n; ++k) {
                if (limits[k] >= one.uniform()) expected.push_back(k);
            }
            Random whole = all;
            all.drawBelow(limits, [&](std::size_t k) { got.push_back(k); });
            std::vector<std::size_t> wholeGot;
            whole.drawAtMost(Random::drawLimits(limits), wholeGot);
            ASSERT_EQ(got, expected) << "n " << n << ", trial " << trial;
            ASSERT_EQ(wholeGot, expected) << "whole limits, n " << n << ", trial " << trial;
            const int after = one.next();
            ASSERT_EQ(all.next(), after);
            ASSERT_EQ(whole.next(), after);
        }
    }
}

}  // namespace
}  // namespace varnock

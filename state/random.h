// The system's pseudo-random generator.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace varnock {

/// The run-time library's linear congruential generator:
/// state = state * 214013 + 2531011 (mod 2^32), output (state >> 16) & 32767.
/// Every use divides a draw by 32767.0, so uniform() lies in [0, 1] with 1.0
/// included.
class Random {
public:
    static constexpr int kMax = 32767;

    void seed(std::uint32_t value) { state_ = value; }

    /// Seeds from the fixed seed when one was set, else from the calendar time
    /// in whole seconds (low 32 bits). Returns the seed used.
    std::uint32_t reseed();

    /// Makes every later reseed() use `value` instead of the clock, so runs
    /// repeat exactly.
    void setFixedSeed(std::optional<std::uint32_t> value) { fixedSeed_ = value; }
    std::optional<std::uint32_t> fixedSeed() const { return fixedSeed_; }

    int next() {
        if (scriptAt_ < script_.size()) return script_[scriptAt_++];
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7fffu);
    }
    double uniform() { return next() / 32767.0; }

    /// Fast twin of calling next() once for each k in [0, limits.size()) and
    /// visiting k when next() / 32767.0 <= limits[k]: the same k, in order,
    /// and the generator left where those draws leave it. For long runs of
    /// draws (a meiosis makes one per SNP interval).
    template <class Visit>
    void drawBelow(const std::vector<double>& limits, Visit visit);

    /// The largest draw value r (0..32767) with r / 32767.0 <= limit, or -1
    /// when no value is: next() / 32767.0 <= limit exactly when next() <=
    /// drawLimit(limit).
    static std::int16_t drawLimit(double limit);
    static std::vector<std::int16_t> drawLimits(const std::vector<double>& limits);

    /// drawBelow on limits already made whole (drawLimits): appends to `hits`
    /// every k with next() <= limits[k], drawing once per k. Eight draws at
    /// once where the processor can.
    void drawAtMost(std::span<const std::int16_t> limits, std::vector<std::size_t>& hits);

    /// Tests: the next draws return these values (0..32767) first.
    void script(std::vector<int> values) {
        script_ = std::move(values);
        scriptAt_ = 0;
    }
    /// Tests: how many scripted values are still unused.
    std::size_t scriptLeft() const { return script_.size() - scriptAt_; }

private:
    static constexpr std::uint32_t kMultiplier = 214013u, kIncrement = 2531011u;
    /// Whether next() / 32767.0 <= limit for the draw from `state`.
    static bool drawnBelow(std::uint32_t state, double limit) {
        const auto r = static_cast<int>((state >> 16) & 0x7fffu);
        // The quotient is needed only within a step of the limit; elsewhere
        // the product decides (their difference is far larger than any
        // rounding).
        const double scaled = limit * 32767.0;
        if (r <= scaled - 1.0) return true;
        if (r >= scaled + 1.0) return false;
        return r / 32767.0 <= limit;
    }

    std::vector<int> script_;
    std::size_t scriptAt_ = 0;
    std::uint32_t state_ = 1;
    std::optional<std::uint32_t> fixedSeed_;
};

/// A 64-bit generator (xoshiro256**) for draws the 15-bit generator is too
/// coarse for: exponential gaps along the genetic map, rare genotyping
/// errors. It is always seeded from the run's generator (fromDraws), so a
/// run still repeats exactly from its printed seed, and every use site owns
/// its instance, so nothing depends on threads.
class FineRandom {
public:
    explicit FineRandom(std::uint64_t seed);
    /// Seeded from three draws of `random` (45 bits), advancing it by three.
    static FineRandom fromDraws(Random& random);

    std::uint64_t next() {
        const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
        const std::uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = rotl(s_[3], 45);
        return result;
    }
    /// Uniform in the open interval (0, 1), in steps of 2^-53.
    double uniform() { return (static_cast<double>(next() >> 11) + 0.5) * 0x1.0p-53; }
    /// Exponential with mean 1.
    double exponential();
    /// Uniform integer in 0 .. count - 1 (count >= 1).
    std::uint64_t below(std::uint64_t count);

private:
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::uint64_t s_[4];
};

template <class Visit>
void Random::drawBelow(const std::vector<double>& limits, Visit visit) {
    const std::size_t n = limits.size();
    std::size_t k = 0;
    // Scripted values are taken one at a time.
    for (; k < n && scriptAt_ < script_.size(); ++k) {
        if (uniform() <= limits[k]) visit(k);
    }
    // Four draws at once: each lane steps the generator four times per
    // round, so the rounds do not wait on one another's multiplication.
    constexpr std::uint32_t a2 = kMultiplier * kMultiplier, c2 = kIncrement * kMultiplier + kIncrement;
    constexpr std::uint32_t a4 = a2 * a2, c4 = c2 * a2 + c2;
    std::uint32_t s1 = state_ * kMultiplier + kIncrement;
    std::uint32_t s2 = s1 * kMultiplier + kIncrement;
    std::uint32_t s3 = s2 * kMultiplier + kIncrement;
    std::uint32_t s4 = s3 * kMultiplier + kIncrement;
    for (; k + 4 <= n; k += 4) {
        const bool b1 = drawnBelow(s1, limits[k]), b2 = drawnBelow(s2, limits[k + 1]);
        const bool b3 = drawnBelow(s3, limits[k + 2]), b4 = drawnBelow(s4, limits[k + 3]);
        if (b1 | b2 | b3 | b4) [[unlikely]] {
            if (b1) visit(k);
            if (b2) visit(k + 1);
            if (b3) visit(k + 2);
            if (b4) visit(k + 3);
        }
        state_ = s4;
        s1 = s1 * a4 + c4;
        s2 = s2 * a4 + c4;
        s3 = s3 * a4 + c4;
        s4 = s4 * a4 + c4;
    }
    for (; k < n; ++k) {
        if (uniform() <= limits[k]) visit(k);
    }
}

}  // namespace varnock

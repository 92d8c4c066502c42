// The system's pseudo-random generator.
#pragma once

#include <cstdint>
#include <optional>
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

    /// Tests: the next draws return these values (0..32767) first.
    void script(std::vector<int> values) {
        script_ = std::move(values);
        scriptAt_ = 0;
    }
    /// Tests: how many scripted values are still unused.
    std::size_t scriptLeft() const { return script_.size() - scriptAt_; }

private:
    std::vector<int> script_;
    std::size_t scriptAt_ = 0;
    std::uint32_t state_ = 1;
    std::optional<std::uint32_t> fixedSeed_;
};

}  // namespace varnock

#include "state/random.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace varnock {

std::uint32_t Random::reseed() {
    std::uint32_t value = fixedSeed_ ? *fixedSeed_ : static_cast<std::uint32_t>(std::time(nullptr));
    seed(value);
    return value;
}

std::int16_t Random::drawLimit(double limit) {
    // r / 32767.0 grows with r, so the values at or below the limit are
    // 0 .. t. No value is for a negative limit or NaN; all are from 1 on.
    if (!(limit >= 0.0)) return -1;
    if (limit >= 1.0) return kMax;
    long t = std::clamp(static_cast<long>(std::floor(limit * kMax)), 0L, static_cast<long>(kMax));
    // The product may round across a value: settle on the quotient itself.
    while (t < kMax && (t + 1) / 32767.0 <= limit) ++t;
    while (t >= 0 && t / 32767.0 > limit) --t;
    return static_cast<std::int16_t>(t);
}

std::vector<std::int16_t> Random::drawLimits(const std::vector<double>& limits) {
    std::vector<std::int16_t> whole(limits.size());
    for (std::size_t k = 0; k < limits.size(); ++k) whole[k] = drawLimit(limits[k]);
    return whole;
}

FineRandom::FineRandom(std::uint64_t seed) {
    // splitmix64 spreads any seed, small ones included, over the whole state.
    for (auto& word : s_) {
        seed += 0x9e3779b97f4a7c15ULL;
        std::uint64_t z = seed;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        word = z ^ (z >> 31);
    }
}

FineRandom FineRandom::fromDraws(Random& random) {
    std::uint64_t seed = 0;
    for (int k = 0; k < 3; ++k) seed = seed << 15 | static_cast<std::uint64_t>(random.next());
    return FineRandom(seed);
}

double FineRandom::exponential() { return -std::log(uniform()); }

std::uint64_t FineRandom::below(std::uint64_t count) {
    // Rejection keeps every value equally likely however count divides 2^64.
    const std::uint64_t limit = ~std::uint64_t{0} - ~std::uint64_t{0} % count;
    for (;;) {
        const std::uint64_t x = next();
        if (x < limit) return x % count;
    }
}

namespace {

constexpr std::uint32_t kA = 214013u, kC = 2531011u;

/// The generator `steps` steps on: state * a + c.
struct Stride {
    std::uint32_t a = 1, c = 0;
    explicit Stride(int steps) {
        for (int s = 0; s < steps; ++s) {
            a *= kA;
            c = c * kA + kC;
        }
    }
};

inline int drawFrom(std::uint32_t state) { return static_cast<int>((state >> 16) & 0x7fffu); }

/// Draws for limits [k, n) one at a time from `state`; returns the state.
std::uint32_t drawRest(std::uint32_t state, const std::int16_t* limits, std::size_t k, std::size_t n,
                       std::vector<std::size_t>& hits) {
    for (; k < n; ++k) {
        state = state * kA + kC;
        if (drawFrom(state) <= limits[k]) hits.push_back(k);
    }
    return state;
}

/// Four generators side by side, one draw apart, each stepping four.
std::uint32_t drawFour(std::uint32_t state, const std::int16_t* limits, std::size_t n,
                       std::vector<std::size_t>& hits) {
    static const Stride four(4);
    std::uint32_t s[4];
    s[0] = state * kA + kC;
    for (int l = 1; l < 4; ++l) s[l] = s[l - 1] * kA + kC;
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        bool any = false;
        for (int l = 0; l < 4; ++l) any |= drawFrom(s[l]) <= limits[k + l];
        if (any) [[unlikely]] {
            for (int l = 0; l < 4; ++l) {
                if (drawFrom(s[l]) <= limits[k + l]) hits.push_back(k + l);
            }
        }
        state = s[3];
        for (auto& lane : s) lane = lane * four.a + four.c;
    }
    return drawRest(state, limits, k, n, hits);
}

#if defined(__x86_64__)
/// Eight generators side by side in one AVX2 register.
__attribute__((target("avx2"))) std::uint32_t drawEight(std::uint32_t state, const std::int16_t* limits,
                                                        std::size_t n, std::vector<std::size_t>& hits) {
    static const Stride eight(8);
    alignas(32) std::uint32_t start[8];
    start[0] = state * kA + kC;
    for (int l = 1; l < 8; ++l) start[l] = start[l - 1] * kA + kC;
    __m256i s = _mm256_load_si256(reinterpret_cast<const __m256i*>(start));
    const __m256i a = _mm256_set1_epi32(static_cast<int>(eight.a));
    const __m256i c = _mm256_set1_epi32(static_cast<int>(eight.c));
    const __m256i mask = _mm256_set1_epi32(0x7fff);
    __m256i last = s;
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256i r = _mm256_and_si256(_mm256_srli_epi32(s, 16), mask);
        const __m256i t =
            _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(limits + k)));
        // A hit where r <= t, i.e. not r > t.
        const auto over = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(r, t))));
        if (over != 0xFFu) [[unlikely]] {
            for (int l = 0; l < 8; ++l) {
                if (!(over >> l & 1u)) hits.push_back(k + static_cast<std::size_t>(l));
            }
        }
        last = s;
        s = _mm256_add_epi32(_mm256_mullo_epi32(s, a), c);
    }
    // The state after the last draw taken: lane 7 of the last round.
    if (k > 0) {
        alignas(32) std::uint32_t lanes[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), last);
        state = lanes[7];
    }
    return drawRest(state, limits, k, n, hits);
}
#endif

}  // namespace

void Random::drawAtMost(std::span<const std::int16_t> limits, std::vector<std::size_t>& hits) {
    const std::size_t n = limits.size();
    std::size_t k = 0;
    // Scripted values are taken one at a time.
    for (; k < n && scriptAt_ < script_.size(); ++k) {
        if (next() <= limits[k]) hits.push_back(k);
    }
    if (k == n) return;
    const std::size_t before = hits.size();
    std::uint32_t state;
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) {
        state = drawEight(state_, limits.data() + k, n - k, hits);
    } else {
        state = drawFour(state_, limits.data() + k, n - k, hits);
    }
#else
    state = drawFour(state_, limits.data() + k, n - k, hits);
#endif
    for (std::size_t h = before; h < hits.size(); ++h) hits[h] += k;
    state_ = state;
}

}  // namespace varnock

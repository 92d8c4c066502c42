#include "detection/window_kernel.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "detection/scan.h"

// The counting loops are popcounts; x86-64's baseline lacks the instruction,
// so those loops are also built for processors that have it and picked at
// load time.
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define VARNOCK_POPCOUNT_CLONES __attribute__((target_clones("popcnt", "default")))
#endif
#endif
#ifndef VARNOCK_POPCOUNT_CLONES
#define VARNOCK_POPCOUNT_CLONES
#endif

namespace varnock {

namespace {

constexpr std::uint16_t kAbsent = 0xFFFF;
constexpr int kMaxPlanes = 8;  // 256 letters need 8 bits of class number

inline long long ones(std::uint64_t word) { return std::popcount(word); }

inline std::size_t letterIndex(char letter) { return static_cast<unsigned char>(letter); }

/// Up to 16 letters, the rest zero (the tail of a window).
inline Bytes16 load16(const char* letters, std::size_t count) {
    Bytes16 x{};
    if (count == 16) {
        std::memcpy(&x, letters, 16);  // one load
    } else {
        std::memcpy(&x, letters, count);
    }
    return x;
}

/// Bit i set where letters[i] != reference[i], for i < count (at most 64).
inline std::uint64_t differMask(const char* letters, const char* reference, std::size_t count) {
    std::uint64_t mask = 0;
#if defined(__SSE2__)
    if (count == 64) {
        for (int c = 0; c < 4; ++c) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(letters + 16 * c));
            const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(reference + 16 * c));
            const auto same = static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, r))));
            mask |= (~same & 0xFFFFu) << (16 * c);
        }
        return mask;
    }
#endif
    for (std::size_t i = 0; i < count; ++i) mask |= static_cast<std::uint64_t>(letters[i] != reference[i]) << i;
    return mask;
}

/// The test of the plain scans on final counts: over budget, unless nothing
/// was counted (then the scan never applied it). The oriented case of a
/// negative budget with oriented SNPs is settled before any count is taken.
inline bool overBudget(long long c, long long p, long long o, long long budget) {
    return c > budget || p > budget || c + p + o > 2 * budget;
}

}  // namespace

WindowKernel::WindowKernel(std::span<const Haplotype> storage, std::span<const int> rows,
                           std::span<const GenotypeRecord> records, std::span<const int> codes, double tolerance,
                           RecordRules rules, const PreparedPanel* prepared)
    : storage_(storage), panelRows_(rows), records_(records), codes_(codes), tolerance_(tolerance), rules_(rules),
      prepared_(prepared) {
    for (const auto& record : records_) {
        if (rules_.role(record) == RecordRole::Explained) ++affectedCount_;
    }
}

PreparedPanel::PreparedPanel(std::span<const Haplotype> panel, int first, int end, int window)
    : source_(panel.data()), haplotypes_(panel.size()), first_(first), end_(end), window_(std::max(window, 1)) {
    if (panel.empty()) return;
    std::vector<char> scratch;
    for (long long q = first; q < end; q += window_) {
        windows_.emplace_back().build(panel, static_cast<int>(q), static_cast<int>(std::min<long long>(q + window_, end)),
                                      scratch);
    }
}

const WindowPlanes* PreparedPanel::find(int lo, int hi) const {
    if (windows_.empty() || lo < first_ || lo >= end_ || (lo - first_) % window_ != 0) return nullptr;
    const WindowPlanes& planes = windows_[static_cast<std::size_t>((lo - first_) / window_)];
    return planes.hi == hi ? &planes : nullptr;
}

void WindowPlanes::build(std::span<const Haplotype> panel, int from, int to, std::vector<char>& scratch) {
    lo = from;
    hi = to;
    const auto length = static_cast<std::size_t>(to - from);
    words = (length + 63) / 64;
    // Panels are nearly always two letters per SNP: find out cheaply, 16
    // SNPs at a time, keeping per SNP the first haplotype's letter (class 0),
    // the first other letter seen (class 1) and whether a third turned up.
    const std::size_t padded = (length + 15) / 16 * 16;
    first.assign(padded, 0);
    second.assign(padded, 0);
    std::vector<Bytes16> third(padded / 16, Bytes16{});
    // The window's letters, haplotype after haplotype in one block, read by
    // every pass below. The haplotypes themselves lie far apart, often at the
    // same offset within their pages, where the passes would fight over a few
    // cache sets.
    scratch.resize(panel.size() * padded);
    for (std::size_t h = 0; h < panel.size(); ++h) {
        char* row = scratch.data() + h * padded;
        std::copy_n(panel[h].alleles.data() + from, length, row);
        std::fill(row + length, row + padded, 0);
    }
    auto windowRow = [&](std::size_t h) -> const char* { return scratch.data() + h * padded; };
    std::copy_n(windowRow(0), length, first.data());
    std::copy_n(first.data(), padded, second.data());
    for (std::size_t h = 0; h < panel.size(); ++h) {
        const char* letters = windowRow(h);
        for (std::size_t c = 0; c < padded; c += 16) {
            const Bytes16 x = load16(letters + c, std::min<std::size_t>(16, length - c));
            const Bytes16 one = load16(first.data() + c, 16);
            Bytes16 two = load16(second.data() + c, 16);
            const Bytes16 isOne = x == one;
            const Bytes16 take = ~isOne & (two == one);
            two = (take & x) | (~take & two);
            third[c / 16] |= ~isOne & ~(x == two);
            std::memcpy(second.data() + c, &two, 16);
        }
    }
    bool twoLetters = true;
    for (const Bytes16& t : third) {
        for (int q = 0; q < 16; ++q) twoLetters = twoLetters && t[q] == 0;
    }
    classCount.resize(length);
    if (twoLetters) {
        general = false;
        bool polymorphic = false;
        for (std::size_t i = 0; i < length; ++i) {
            classCount[i] = first[i] == second[i] ? 1 : 2;
            polymorphic = polymorphic || classCount[i] == 2;
        }
        planes = polymorphic ? 1 : 0;
        bits.assign(panel.size() * words * static_cast<std::size_t>(planes), 0);
        if (planes == 0) return;
        std::uint64_t* out = bits.data();
        for (std::size_t h = 0; h < panel.size(); ++h) {
            const char* letters = windowRow(h);
            for (std::size_t w = 0; w < words; ++w) {
                *out++ = differMask(letters + w * 64, first.data() + w * 64, std::min<std::size_t>(64, length - w * 64));
            }
        }
        return;
    }

    // Any bytes: number the letters of each SNP in order of appearance.
    general = true;
    classOf.assign(length * 256, kAbsent);
    std::fill(classCount.begin(), classCount.end(), 0);
    // Row by row: each haplotype's letters are contiguous.
    for (std::size_t h = 0; h < panel.size(); ++h) {
        const char* letters = windowRow(h);
        for (std::size_t i = 0; i < length; ++i) {
            std::uint16_t& cls = classOf[i * 256 + letterIndex(letters[i])];
            if (cls == kAbsent) cls = classCount[i]++;
        }
    }
    const std::uint16_t most = *std::max_element(classCount.begin(), classCount.end());
    planes = std::bit_width(static_cast<unsigned>(most - 1));

    bits.assign(panel.size() * words * static_cast<std::size_t>(planes), 0);
    std::uint64_t* out = bits.data();
    for (std::size_t h = 0; h < panel.size(); ++h) {
        const char* letters = windowRow(h);
        for (std::size_t w = 0; w < words; ++w, out += planes) {
            const std::size_t start = w * 64;
            const std::size_t stop = std::min(length, start + 64);
            std::uint64_t plane[kMaxPlanes] = {};
            for (std::size_t i = start; i < stop; ++i) {
                const std::uint64_t cls = classOf[i * 256 + letterIndex(letters[i])];
                for (int b = 0; b < planes; ++b) plane[b] |= ((cls >> b) & 1u) << (i - start);
            }
            std::copy(plane, plane + planes, out);
        }
    }
}

std::uint16_t WindowPlanes::classAt(std::size_t i, char letter) const {
    if (general) return classOf[i * 256 + letterIndex(letter)];
    if (letter == first[i]) return 0;
    return letter == second[i] ? 1 : kAbsent;
}

void WindowKernel::buildRecord(RecordMasks& r, int lo) const {
    const std::size_t planeWords = words_ * static_cast<std::size_t>(planes_);
    for (auto* v : {&r.a, &r.b}) v->assign(planeWords, 0);
    for (auto* v : {&r.aAbsent, &r.bAbsent, &r.hom, &r.het, &r.fixedHom, &r.oriented1, &r.xIsA, &r.yIsA}) {
        v->assign(words_, 0);
    }
    const WindowPlanes& planes = *current_;
    const auto length = planes.classCount.size();
    const Genotype* genotypes = r.record->genotypes.data() + lo;
    r.missedBoth = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (isMissing(genotypes[i])) {
            if (!r.oriented) ++r.missedBoth;
            continue;
        }
        const std::size_t w = i / 64;
        const std::uint64_t bit = std::uint64_t{1} << (i % 64);
        const char a = genotypes[i].first;
        const char b = genotypes[i].second;
        const std::uint16_t classA = planes.classAt(i, a);
        const std::uint16_t classB = planes.classAt(i, b);
        for (int p = 0; p < planes_; ++p) {
            if (classA != kAbsent && ((classA >> p) & 1u)) r.a[w * planes_ + p] |= bit;
            if (classB != kAbsent && ((classB >> p) & 1u)) r.b[w * planes_ + p] |= bit;
        }
        if (classA == kAbsent) r.aAbsent[w] |= bit;
        if (classB == kAbsent) r.bAbsent[w] |= bit;

        const int code = r.oriented ? codes_[static_cast<std::size_t>(lo) + i] : 0;
        if (code != 0) {
            // The letter each side must carry (codes of -1 never get here).
            const auto [low, high] = allelesInOrder(a, b);
            const char candidateLetter = code == 1 ? low : high;
            const char partnerLetter = code == 1 ? high : low;
            r.oriented1[w] |= bit;
            if (partnerLetter == a) r.xIsA[w] |= bit;
            if (candidateLetter == a) r.yIsA[w] |= bit;
        } else if (a == b) {
            r.hom[w] |= bit;
            // With at most one other panel letter, a differing candidate is
            // that letter, so the partner either matches a or repeats it.
            const std::uint16_t others = planes.classCount[i] - (classA == kAbsent ? 0 : 1);
            if (others <= 1) r.fixedHom[w] |= bit;
        } else {
            r.het[w] |= bit;
        }
    }
}

[[gnu::always_inline]] inline std::uint64_t WindowKernel::differs(int h, std::size_t w, const std::vector<std::uint64_t>& target,
                                    const std::vector<std::uint64_t>& absent) const {
    const std::uint64_t* mine = bits_ + (static_cast<std::size_t>(h) * words_ + w) * planes_;
    const std::uint64_t* theirs = target.data() + w * planes_;
    std::uint64_t diff = absent[w];
    for (int p = 0; p < planes_; ++p) diff |= mine[p] ^ theirs[p];
    return diff;
}

[[gnu::always_inline]] inline std::uint64_t WindowKernel::differsHaplotypes(int h, int k, std::size_t w) const {
    const std::uint64_t* one = bits_ + (static_cast<std::size_t>(h) * words_ + w) * planes_;
    const std::uint64_t* two = bits_ + (static_cast<std::size_t>(k) * words_ + w) * planes_;
    std::uint64_t diff = 0;
    for (int p = 0; p < planes_; ++p) diff |= one[p] ^ two[p];
    return diff;
}

VARNOCK_POPCOUNT_CLONES
void WindowKernel::choosePartners(RecordMasks& r) const {
    r.partners.clear();
    for (const int j : panelRows_) {
        long long partnerMisses = r.missedBoth, total = 2 * r.missedBoth;
        for (std::size_t w = 0; w < words_; ++w) {
            const std::uint64_t da = differs(j, w, r.a, r.aAbsent);
            const std::uint64_t db = differs(j, w, r.b, r.bAbsent);
            const long long miss =
                ones((r.fixedHom[w] & da) | (r.oriented1[w] & ((r.xIsA[w] & da) | (~r.xIsA[w] & db))));
            partnerMisses += miss;
            total += miss + ones(r.het[w] & da & db);
        }
        if (partnerMisses <= bound_ && total <= 2 * bound_) r.partners.push_back(j);
    }
}

VARNOCK_POPCOUNT_CLONES
bool WindowKernel::candidateMayFit(const RecordMasks& r, int k, CandidateView& view) const {
    view.ca.resize(words_);
    view.cb.resize(words_);
    long long oriented = 0, fixed = 0, neither = 0;
    for (std::size_t w = 0; w < words_; ++w) {
        const std::uint64_t ca = ~differs(k, w, r.a, r.aAbsent);
        const std::uint64_t cb = ~differs(k, w, r.b, r.bAbsent);
        view.ca[w] = ca;
        view.cb[w] = cb;
        const std::uint64_t cy = (r.yIsA[w] & ca) | (~r.yIsA[w] & cb);
        oriented += ones(r.oriented1[w] & ~cy);
        fixed += ones(r.fixedHom[w] & ~ca);
        neither += ones(r.het[w] & ~ca & ~cb);
    }
    view.orientedMisses = oriented;
    const long long candidateMisses = oriented + fixed + r.missedBoth;
    return candidateMisses <= bound_ && candidateMisses + r.missedBoth + neither <= 2 * bound_;
}

VARNOCK_POPCOUNT_CLONES
bool WindowKernel::fits(const RecordMasks& r, const CandidateView& view, int k, int j) const {
    long long c = view.orientedMisses + r.missedBoth, p = r.missedBoth, o = 0;
    for (std::size_t w = 0; w < words_; ++w) {
        const std::uint64_t da = differs(j, w, r.a, r.aAbsent);
        const std::uint64_t db = differs(j, w, r.b, r.bAbsent);
        const std::uint64_t pa = ~da;
        const std::uint64_t pc = ~differsHaplotypes(j, k, w);
        const std::uint64_t ca = view.ca[w];
        const std::uint64_t cb = view.cb[w];
        // Homozygous a, candidate differs: a partner carrying a or repeating
        // the candidate leaves the candidate to blame (the repeat blames the
        // partner too); any other letter is "other".
        const std::uint64_t homWrong = r.hom[w] & ~ca;
        const std::uint64_t blamed = pa | pc;
        c += ones(homWrong & blamed);
        p += ones((r.hom[w] & ca & da) | (homWrong & pc) |
                  (r.oriented1[w] & ((r.xIsA[w] & da) | (~r.xIsA[w] & db))));
        o += ones((homWrong & ~blamed) | (r.het[w] & ((ca & db) | (~ca & cb & da) | (~ca & ~cb))));
        if (c + p + o > 0 && overBudget(c, p, o, budget_)) return false;
    }
    return c + p + o == 0 || !overBudget(c, p, o, budget_);
}

bool WindowKernel::accepts(int lo, int hi) {
    if (panelRows_.empty()) return false;
    budget_ = mismatchBudget(lo, hi, tolerance_);
    bound_ = std::max(budget_, 0LL);
    // Whether every affected record fails every candidate here, as the plain
    // oriented scans decide before counting anything.
    bool affectedFail = false;
    if (affectedCount_ > 0) {
        bool oriented = false;
        for (int i = lo; i < hi && !affectedFail; ++i) {
            const int code = codes_[static_cast<std::size_t>(i)];
            if (code == -1) affectedFail = true;  // every oriented scan stops there
            if (code != 0) oriented = true;
        }
        // A negative budget is broken by zero counts, and oriented SNPs
        // apply the test whether or not they counted.
        if (oriented && budget_ < 0) affectedFail = true;
    }
    const long long tolerated = rules_.tolerated;
    if (affectedFail && static_cast<long long>(affectedCount_) > tolerated) return false;
    // Affected records already failing count against the allowance from the start.
    const long long missingFromStart = affectedFail ? static_cast<long long>(affectedCount_) : 0;

    // Affected records first: they rule out candidates fastest.
    std::size_t relevant = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& record : records_) {
            const RecordRole role = rules_.role(record);
            const bool affected = role == RecordRole::Explained;
            if (affected != (pass == 0) || role == RecordRole::Ignored || (affected && affectedFail)) continue;
            if (recordMasks_.size() <= relevant) recordMasks_.emplace_back();
            recordMasks_[relevant].record = &record;
            recordMasks_[relevant].oriented = affected;
            ++relevant;
        }
    }
    if (relevant == 0) return true;

    current_ = prepared_ ? prepared_->find(lo, hi) : nullptr;
    if (!current_) {
        own_.build(storage_, lo, hi, window_);
        current_ = &own_;
    }
    words_ = current_->words;
    planes_ = current_->planes;
    bits_ = current_->bits.data();
    lo_ = lo;
    for (std::size_t r = 0; r < relevant; ++r) recordMasks_[r].state = RecordMasks::State::Unbuilt;
    views_.resize(relevant);

    // A candidate must pass every record, and in most windows one or two
    // records rule out nearly every candidate (often an unaffected one that
    // fits them all): the record that ruled out the last candidate is asked
    // first about the next, and a record's partners are chosen only once a
    // candidate gets that far. Whether a candidate passes does not depend on
    // the order the records are asked in.
    if (order_.size() != relevant) {
        order_.resize(relevant);
        for (std::size_t r = 0; r < relevant; ++r) order_[r] = r;
    }
    for (const int k : panelRows_) {
        bool pass = true;
        long long missing = missingFromStart;
        for (std::size_t at = 0; at < relevant; ++at) {
            const std::size_t r = order_[at];
            RecordMasks& masks = ready(recordMasks_[r], false);
            bool found = false;
            if (candidateMayFit(masks, k, views_[r])) {
                ready(masks, true);
                // An affected record without a possible partner fits no
                // candidate; with none allowed to go unexplained, nothing passes.
                if (masks.oriented && masks.partners.empty() && tolerated == 0) return false;
                found = std::any_of(masks.partners.begin(), masks.partners.end(),
                                    [&](int j) { return fits(masks, views_[r], k, j); });
            }
            // Affected records need a fitting partner (all but the tolerated
            // ones), unaffected ones none.
            if (masks.oriented && !found && ++missing <= tolerated) continue;
            if (found != masks.oriented) {
                std::rotate(order_.begin(), order_.begin() + static_cast<std::ptrdiff_t>(at),
                            order_.begin() + static_cast<std::ptrdiff_t>(at) + 1);
                pass = false;
                break;
            }
        }
        if (pass) return true;
    }
    return false;
}

WindowKernel::RecordMasks& WindowKernel::ready(RecordMasks& r, bool partners) const {
    if (r.state == RecordMasks::State::Unbuilt) {
        buildRecord(r, lo_);
        r.state = RecordMasks::State::Built;
    }
    if (partners && r.state == RecordMasks::State::Built) {
        choosePartners(r);
        r.state = RecordMasks::State::Partnered;
    }
    return r;
}

}  // namespace varnock

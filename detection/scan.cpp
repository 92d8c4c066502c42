/*
 * Decides whether a candidate and a partner haplotype explain one record's genotypes over a
 * window. Both scans add mismatches to Counters SNP by SNP and give up once the budget is
 * exceeded; the counts never fall, so stopping early cannot change the answer.
 */
#include "detection/scan.h"

#include <climits>
#include <cmath>

namespace varnock {

namespace {

struct Counters {
    long long candidate = 0;
    long long partner = 0;
    long long other = 0;
    bool over(long long budget) const {
        // With budget 5, five candidate and five partner mismatches still pass (10 in all); one
        // more of any kind fails.
        return candidate > budget || partner > budget || candidate + partner + other > 2 * budget;
    }
};

/// The unordered comparison of one SNP; true when it counted something.
inline bool countUnordered(char a, char b, char c, char p, Counters& n) {
    // A homozygous A/A against A and G is charged to the partner, which lacks the A. A
    // heterozygous A/G against A and A cannot be pinned on either haplotype and goes to other.
    if ((a == c && b == p) || (a == p && b == c)) return false;
    if (a == c) {
        if (a == b) ++n.partner; else ++n.other;
    } else if (b == p) {
        if (a == b) ++n.candidate; else ++n.other;
    } else if (a == b && c == p) {
        ++n.candidate;
        ++n.partner;
    } else {
        ++n.other;
    }
    return true;
}

}  // namespace

int mismatchBudget(int first, int end, double tolerance) {
    const double value = (end - first) / 100.0 * tolerance;
    // cvttsd2si semantics: NaN and values outside int give INT_MIN.
    if (!(value > -2147483649.0 && value < 2147483648.0)) return INT_MIN;
    // 500 SNPs at tolerance 1.5 give 7.5, hence 7.
    return static_cast<int>(value);
}

bool pairFits(std::span<const Genotype> genotypes, std::span<const char> candidate,
              std::span<const char> partner, int first, int end, double tolerance) {
    const long long budget = mismatchBudget(first, end, tolerance);
    Counters n;
    for (int i = first; i < end; ++i) {
        const Genotype g = genotypes[i];
        if (isMissing(g)) {
            // Counted against both haplotypes, more than any call can be:
            // a missing call never makes a record fit better.
            ++n.candidate;
            ++n.partner;
            if (n.over(budget)) return false;
            continue;
        }
        // The budget is tested only after a SNP that counted, so a window without mismatches
        // passes even on a negative budget.
        if (countUnordered(g.first, g.second, candidate[i], partner[i], n) && n.over(budget)) return false;
    }
    return true;
}

bool orientedPairFits(std::span<const Genotype> genotypes, std::span<const char> candidate,
                      std::span<const char> partner, std::span<const int> codes, int first, int end,
                      double tolerance) {
    const long long budget = mismatchBudget(first, end, tolerance);
    Counters n;
    for (int i = first; i < end; ++i) {
        const Genotype g = genotypes[i];
        const int code = codes[i];
        if (isMissing(g)) {
            // Fits any allele: counts nothing, like a call that fits.
            if (code == -1) return false;
            // Nothing was added, so this can fail only on a negative budget, as a fitting call
            // with code 1 or 2 does below.
            if (code != 0 && n.over(budget)) return false;
            continue;
        }
        if (code == 0) {
            if (countUnordered(g.first, g.second, candidate[i], partner[i], n) && n.over(budget)) return false;
            continue;
        }
        if (code == -1) return false;
        const auto [lo, hi] = allelesInOrder(g.first, g.second);
        if (code == 1) {
            if (lo != candidate[i]) ++n.candidate;
            if (hi != partner[i]) ++n.partner;
        } else {
            if (hi != candidate[i]) ++n.candidate;
            if (lo != partner[i]) ++n.partner;
        }
        if (n.over(budget)) return false;
    }
    return true;
}

}  // namespace varnock

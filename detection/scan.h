// The sharing scan: can one individual's genotypes over a window of SNPs be
// explained by a candidate haplotype and a partner haplotype, within a
// mismatch budget proportional to the window's length?
//
// These are the plain reference versions: a literal transcription of the
// rules, kept as the yardstick that any faster kernel is tested against. They
// know nothing of the store, files or threads.
#pragma once

#include <span>

#include "state/analysis_state.h"

namespace varnock {

/// (end - first) / 100.0 × tolerance, truncated toward zero as the processor's
/// conversion does (values outside int become INT_MIN).
int mismatchBudget(int first, int end, double tolerance);

/// Unordered scan over SNP indices [first, end): either letter of a genotype
/// may sit on either haplotype. Every index must exist in all three spans.
/// It asks whether an unaffected record could carry the candidate, which
/// rules the candidate out; a missing call (isMissing) counts as a mismatch
/// on both haplotypes, so that it never helps to rule one out.
bool pairFits(std::span<const Genotype> genotypes, std::span<const char> candidate,
              std::span<const char> partner, int first, int end, double tolerance);

/// Oriented scan: `codes` (shared allele codes) say per SNP which letter must
/// sit on the candidate (1 the smaller, 2 the larger, 0 either as in
/// pairFits, -1 fails the window at once). A missing call fits any allele:
/// it counts nothing.
bool orientedPairFits(std::span<const Genotype> genotypes, std::span<const char> candidate,
                      std::span<const char> partner, std::span<const int> codes, int first, int end,
                      double tolerance);

}  // namespace varnock

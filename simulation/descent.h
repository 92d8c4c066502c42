// Where the disease haplotype went: the stretches of every member's two
// haplotypes that were copied, meiosis by meiosis, from the haplotype the
// compute run plants the disease allele on (the carrier founder's
// haplotype1). This is the truth a detector of shared segments is measured
// against, member by member.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "state/analysis_state.h"

namespace varnock {

/// The carrier stretches of one member: half-open SNP runs, in order, neither
/// overlapping nor touching.
struct CarrierStretches {
    std::size_t member = 0;             ///< index into state.members
    std::vector<Segment> haplotype1;    ///< paternal copy
    std::vector<Segment> haplotype2;    ///< maternal copy
};

/// One entry per member of state.members, in member order. The carrier
/// founder's (carrierMember) haplotype1 carries over its whole length, every other
/// founder haplotype nowhere. A child's haplotype1 comes from its father and
/// haplotype2 from its mother (the first member with that id, as the
/// simulation looks parents up); its origin flag at SNP i says which of the
/// parent's two haplotypes SNP i was copied from. A parent that is missing
/// or does not stand before the child passes nothing on.
std::vector<CarrierStretches> diseaseStretches(const AnalysisState& state);

/// The detectable truth: the longest run of SNPs around `diseaseSnp` on
/// which every member of `affected` (indices into `stretches`) who carries
/// the disease haplotype at `diseaseSnp` carries it, on either of its two
/// haplotypes, at every SNP. This is what the genotypes of those members can
/// show at best: the true region (diseasedStart..diseasedEnd) also narrows
/// at the meioses of members nobody genotyped, and an affected member who
/// does not carry the allele (a phenocopy) shares nothing by descent. Half-
/// open; std::nullopt when no member of `affected` carries the allele at
/// `diseaseSnp` (or it lies outside every stretch list).
std::optional<Segment> detectableRegion(const std::vector<CarrierStretches>& stretches,
                                        std::span<const std::size_t> affected, int diseaseSnp);

/// A stretch of a member's haplotype copied, meiosis by meiosis, from one
/// founder haplotype.
struct FounderRun {
    Segment snps;       ///< half-open SNP run
    int founder = -1;   ///< position in state.founderMembers; -1: no founder known
    int haplotype = 0;  ///< 0 the founder's haplotype1, 1 its haplotype2
};

/// Where each of a member's two haplotypes comes from.
struct MemberDescent {
    std::vector<FounderRun> haplotype1;  ///< paternal copy, in SNP order, covering it
    std::vector<FounderRun> haplotype2;  ///< maternal copy
};

/// One entry per member of state.members: every stretch of each haplotype
/// with the founder haplotype it descends from, followed through the origin
/// flags as diseaseStretches does (parents looked up the same way; a parent
/// missing or not standing before the child gives founder -1). A founder's
/// own haplotypes are one run each. Empty runs where a haplotype was not
/// simulated. The disease haplotype is founder carrierMember's haplotype1.
std::vector<MemberDescent> founderDescent(const AnalysisState& state);

}  // namespace varnock

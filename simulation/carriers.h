// Who carries the disease allele, given everyone's status: the exact joint
// distribution of the members' carrier states under a dominant disease with
// reduced penetrance and phenocopies, and draws from it.
//
// A member's carrier state says which of its two haplotypes hold the allele:
// none, the paternal one, the maternal one, or both (two carrier parents, as
// in a marriage loop). The allele enters the family on one founder's
// haplotype1; every other founder carries nothing. A parent passes the allele
// to a child with probability 0 (none), 1/2 (one copy) or 1 (two copies),
// independently for each child. A carrier is affected with probability F (the
// penetrance), a non-carrier with probability R (the phenocopy rate); an
// unknown status says nothing.
//
// The distribution is computed by variable elimination over the members'
// states: each member's state space is first cut to the states its ancestry
// and its own status allow, the members are eliminated in a greedy min-fill
// order, and one joint configuration is drawn by sampling backwards through
// the stored elimination factors. This is exact on any pedigree, loops
// included. Its cost grows with the largest factor the elimination builds: at
// most 4^(w+1) entries for an elimination width w, which stays small for
// family trees (w is about the number of loops that must be kept open at
// once), and is reported by cost().
//
// Kept apart from the store: the kernel reads a CarrierFamily and a model,
// and draws through the generator it is handed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "state/analysis_state.h"
#include "state/random.h"

namespace varnock {

/// Which of a member's haplotypes carry the disease allele; bit 0 the
/// paternal (haplotype1), bit 1 the maternal (haplotype2).
enum CarrierState : int { kCarriesNone = 0, kCarriesPaternal = 1, kCarriesMaternal = 2, kCarriesBoth = 3 };
inline constexpr int kCarrierStates = 4;

/// The diseaseHaplotype code of a carrier state: -1 none, 0 haplotype1, 1
/// haplotype2, 2 both.
inline int diseaseHaplotypeCode(int state) { return state == kCarriesBoth ? 2 : state - 1; }

enum class Phenotype : std::uint8_t { Unaffected, Affected, Unknown };

/// A pedigree as the sampler reads it. Member indices are positions in the
/// vectors; a founder has father and mother -1. Parents need not stand before
/// their children, but no member may be its own ancestor.
struct CarrierFamily {
    std::vector<int> father, mother;
    std::vector<Phenotype> phenotype;
    std::size_t carrier = 0;  ///< the founder whose haplotype1 carries the allele
    std::vector<std::string> ids;  ///< the members' ids, for messages (may be empty)
};

/// What the sampler cost: the largest factor it built (entries) and the
/// elimination width (the most other members one member was eliminated
/// together with).
struct CarrierCost {
    std::size_t largestFactor = 0;
    std::size_t width = 0;
};

/// P(a member's status | it carries or not): a carrier is affected with
/// probability `penetrance`, a non-carrier with probability `phenocopy`.
double phenotypeLikelihood(Phenotype phenotype, bool carrier, double penetrance, double phenocopy);

/// Largest factor the sampler builds before it refuses a pedigree as too
/// entangled to compute exactly (entries of doubles).
inline constexpr std::size_t kLargestCarrierFactor = std::size_t{1} << 24;

class CarrierSampler {
public:
    /// Eliminates every member. Throws Error when a factor would exceed
    /// kLargestCarrierFactor entries. `allowed[i]`, when given, is a bit
    /// mask of the states member i may take (bit s for state s): the
    /// statuses then hold together with those constraints.
    CarrierSampler(const CarrierFamily& family, double penetrance, double phenocopy,
                   const std::vector<std::uint8_t>& allowed = {});

    /// Whether the statuses can occur at all (their probability is positive).
    bool possible() const { return possible_; }
    /// The natural logarithm of the statuses' probability; -infinity when
    /// impossible.
    double logProbability() const { return logProbability_; }
    /// One joint configuration, a CarrierState per member, drawn from the
    /// distribution given every status. Takes three values of `random` to
    /// seed its own 64-bit generator, whatever the family. Requires possible().
    std::vector<int> draw(Random& random) const;
    const CarrierCost& cost() const { return cost_; }
    /// The states each member may take given its ancestry and its own status
    /// alone, as a bit mask; 0 for a member whose status cannot occur whatever
    /// the others' statuses.
    const std::vector<std::uint8_t>& reachable() const { return reachable_; }

private:
    struct Factor {
        std::vector<int> members;        ///< ascending
        std::vector<std::size_t> sizes;  ///< domain size per member
        std::vector<double> values;      ///< first member varies slowest
        bool active = true;
    };

    std::vector<std::vector<int>> domains_;  ///< states each member may take
    std::vector<std::uint8_t> reachable_;
    std::vector<int> order_;                 ///< elimination order
    std::vector<Factor> eliminated_;         ///< per step: the product over the member's clique
    bool possible_ = true;
    double logProbability_ = 0.0;
    CarrierCost cost_;
};

/// Exact posterior probabilities of each member's four states given every
/// status, by one elimination per member and state. Throws Error when the
/// statuses cannot occur.
std::vector<std::array<double, kCarrierStates>> carrierStateMarginals(const CarrierFamily& family, double penetrance,
                                                                      double phenocopy);
/// P(member carries the allele | every status), from carrierStateMarginals.
std::vector<double> carrierMarginals(const CarrierFamily& family, double penetrance, double phenocopy);

/// The plain reference: the same posteriors by enumerating every pair of
/// transmissions of every non-founder (4^non-founders configurations), for
/// small pedigrees. Also returns the statuses' probability in `probability`.
std::vector<std::array<double, kCarrierStates>> enumerateCarrierStates(const CarrierFamily& family, double penetrance,
                                                                       double phenocopy, double* probability = nullptr);

// ---- The store's side ----------------------------------------------------------

/// The family of state.members as the sampler reads it: parents by id (the
/// first member with that id), statuses from affection (unknown where the file
/// gives none), the carrier founder state.carrierMember.
CarrierFamily carrierFamily(const AnalysisState& state);

/// Builds the sampler for state's family and model (state.diseaseModel) and
/// keeps it in state.carrierSampler. Refuses (InputError at the pedigree's
/// line) statuses the model cannot produce, naming the member and why.
void prepareCarrierSampler(AnalysisState& state);

/// Draws the carriers of one run into state.carrierStates from
/// state.carrierSampler with state.random.
void drawCarriers(AnalysisState& state);

/// The genotyped records' phenotypes as detection reads them: a record of a
/// member whose status the pedigree leaves unknown is marked so (neither
/// explained nor vetoing). Only when the carriers are drawn.
void markUnknownStatuses(AnalysisState& state);

/// The members of the last run who carry the disease allele at the disease
/// SNP, in pedigree order: the carrier founder and every simulated member
/// (the first runPeopleCount) the run gave a disease haplotype, drawn or
/// following from the affection codes.
std::vector<std::size_t> carrierMembers(const AnalysisState& state);

/// Their ids, comma-separated.
std::string carrierIdList(const AnalysisState& state, const std::vector<std::size_t>& carriers);

}  // namespace varnock

#include <functional>

#include "simulation/carriers.h"
#include "simulation/simulation.h"
#include "state/errors.h"

namespace varnock {

namespace {
bool carriesOne(int code) { return code == 0 || code == 1; }
}  // namespace

namespace {

/// The member's father and mother; InputError (after the missing parent's
/// note) when one is not in the pedigree.
std::pair<PedigreeMember*, PedigreeMember*> parentsOf(AnalysisState& state, const PedigreeMember& member,
                                                      SimulationNotes& notes) {
    PedigreeMember* father = findFather(state, member);
    if (!father) notes.add(missingParentLine(member, "father"));
    PedigreeMember* mother = findMother(state, member);
    if (!mother) notes.add(missingParentLine(member, "mother"));
    if (!father || !mother) {
        throw InputError("pedigree.ped", 0,
                         "member " + member.id + " names " + (father ? "mother " + member.motherId
                                                                     : "father " + member.fatherId) +
                             ", who is not in the pedigree (expected the id of an earlier line)");
    }
    return {father, mother};
}

/// The member's index in the store, or the member count for one outside it
/// (a parent that is the member itself is inside).
std::size_t memberIndex(const AnalysisState& state, const PedigreeMember& m) {
    const auto& all = state.members;
    const bool inside = !all.empty() && std::less_equal<>()(all.data(), &m) && std::less<>()(&m, all.data() + all.size());
    return inside ? static_cast<std::size_t>(&m - all.data()) : all.size();
}

}  // namespace

void generateUnlinkedOffspring(AnalysisState& state, PedigreeMember& member, SimulationNotes& notes) {
    auto [father, mother] = parentsOf(state, member, notes);
    const std::size_t child = memberIndex(state, member);
    // No disease haplotype anywhere (diseaseHaplotype -1): a healthy
    // transmission is any of the four chromatids, drawn as any meiosis draws.
    Haplotype fromFather = meiosis(state, *father, kHealthy, {ParentRole::Father, child, memberIndex(state, *father)},
                                   &notes);
    member.haplotype1 = std::move(fromFather);
    Haplotype fromMother = meiosis(state, *mother, kHealthy, {ParentRole::Mother, child, memberIndex(state, *mother)},
                                   &notes);
    member.haplotype2 = std::move(fromMother);
    member.genotype = buildGenotype(member.haplotype1, member.haplotype2);
    member.haplotypesReady = true;
    member.genotypeReady = true;
}

void generateOffspring(AnalysisState& state, PedigreeMember& member, SimulationNotes& notes) {
    auto [father, mother] = parentsOf(state, member, notes);

    // Kinds for the father's and the mother's meiosis and the member's new
    // diseaseHaplotype; kind -1 means no meiosis (the diagnostic row).
    int fatherKind = -1, motherKind = -1, diseaseHaplotype = member.diseaseHaplotype;
    auto choose = [&](int fk, int mk, int dh) {
        fatherKind = fk;
        motherKind = mk;
        diseaseHaplotype = dh;
    };
    const int fa = father->affection, ma = mother->affection;
    const int fd = father->diseaseHaplotype, md = mother->diseaseHaplotype;
    if (state.carriersDrawn) {
        // The carriers were drawn for the whole family given every status:
        // each parent passes the allele exactly where the draw says.
        const int drawn = state.carrierStates.at(static_cast<std::size_t>(&member - state.members.data()));
        choose(drawn & kCarriesPaternal ? kDiseased : kHealthy, drawn & kCarriesMaternal ? kDiseased : kHealthy,
               diseaseHaplotypeCode(drawn));
    } else if (member.affection != 0) {
        choose(kHealthy, kHealthy, -1);
    } else if (fa == 0 && ma == 0) {
        // One shared draw before either meiosis; the thresholds are the
        // decimal constants, not thirds.
        if (carriesOne(fd) && carriesOne(md)) {
            const double u = state.random.uniform();
            if (u <= 0.333333) {
                choose(kDiseased, kHealthy, 0);
            } else if (u <= 0.666667) {
                choose(kHealthy, kDiseased, 1);
            } else {
                choose(kDiseased, kDiseased, 2);
            }
        } else if (carriesOne(fd) && md == 2) {
            if (state.random.uniform() <= 0.5) {
                choose(kDiseased, kDiseased, 2);
            } else {
                choose(kHealthy, kDiseased, 1);
            }
        } else if (fd == 2 && carriesOne(md)) {
            if (state.random.uniform() <= 0.5) {
                choose(kDiseased, kDiseased, 2);
            } else {
                choose(kDiseased, kHealthy, 0);
            }
        } else {
            choose(kDiseased, kDiseased, 2);
        }
    } else if (fa == 0 && ma == 1) {
        choose(kDiseased, kHealthy, 0);
    } else if (fa == 1 && ma == 0) {
        choose(kHealthy, kDiseased, 1);
    }

    if (fatherKind >= 0) {
        // meiosis may reallocate nothing in members, but the father can be the
        // member itself; take the results before assigning.
        const auto index = [&](const PedigreeMember& m) { return memberIndex(state, m); };
        Haplotype fromFather = meiosis(state, *father, fatherKind, {ParentRole::Father, index(member), index(*father)}, &notes);
        member.haplotype1 = std::move(fromFather);
        Haplotype fromMother = meiosis(state, *mother, motherKind, {ParentRole::Mother, index(member), index(*mother)}, &notes);
        member.haplotype2 = std::move(fromMother);
        member.diseaseHaplotype = diseaseHaplotype;
    } else {
        notes.add(father->id + " and " + mother->id + " can not bear a diseased child " + member.id);
    }
    member.genotype = buildGenotype(member.haplotype1, member.haplotype2);
    member.haplotypesReady = true;
    member.genotypeReady = true;
}

}  // namespace varnock

// The store's side of the carrier sampler: the family as the sampler reads
// it, the refusal of statuses the model cannot produce, and one run's draw.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <unordered_map>

#include "simulation/carriers.h"
#include "state/errors.h"
#include "state/text_io.h"

namespace varnock {

namespace {

std::string pedigreeFile(const AnalysisState& state) {
    return state.pedigreeName.empty() ? "pedigree.ped" : state.pedigreeName;
}

std::string who(const PedigreeMember& member) {
    return quoted(member.id) + (member.line > 0 ? " (line " + std::to_string(member.line) + ")" : "");
}

std::string statusWord(Phenotype phenotype) {
    switch (phenotype) {
        case Phenotype::Affected: return "affected";
        case Phenotype::Unaffected: return "unaffected";
        case Phenotype::Unknown: return "of unknown status";
    }
    return "";
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

/// Why member i's status cannot occur given its ancestry alone (its
/// reachable states are none while its parents' are not).
std::string ancestryReason(const AnalysisState& state, const CarrierFamily& family,
                           const std::vector<std::uint8_t>& reachable, std::size_t i) {
    const PedigreeMember& member = state.members[i];
    const DiseaseModel& model = state.diseaseModel;
    const std::string model_ = " (penetrance " + number(model.penetrance) + ", phenocopy rate " +
                               number(model.phenocopy) + ")";
    std::string route;
    if (family.father[i] < 0) {
        route = i == family.carrier ? "it is the founder who brings the disease allele in"
                                    : "it is a founder, and only the carrier founder " +
                                          who(state.members[family.carrier]) + " brings the allele in";
    } else {
        auto parent = [&](int p, const char* role) {
            const auto at = static_cast<std::size_t>(p);
            const std::uint8_t states = reachable[at];
            const std::string can = states == (1u << kCarriesNone) ? "cannot carry the allele"
                                    : states == (1u << kCarriesBoth) ? "carries it twice"
                                                                      : "may carry it";
            return std::string(role) + " " + who(state.members[at]) + " " + statusWord(family.phenotype[at]) +
                   " " + can;
        };
        route = parent(family.father[i], "father") + ", " + parent(family.mother[i], "mother");
    }
    // Which way the member is stuck follows from the model: an affected
    // member is a carrier (possible unless penetrance is 0) or a phenocopy
    // (possible unless the rate is 0); an unaffected one a carrier the
    // disease spared (unless penetrance is 1) or a non-carrier (unless the
    // phenocopy rate is 1).
    if (family.phenotype[i] == Phenotype::Affected) {
        if (model.phenocopy == 0.0) {
            return "the affected " + who(member) + " cannot carry the disease allele: " + route +
                   "; with a phenocopy rate of 0 every affected member carries it" + model_ +
                   " (expected a parent who can pass the allele on, or --phenocopy R above 0)";
        }
        return "the affected " + who(member) + " certainly carries the disease allele: " + route +
               "; with penetrance 0 no carrier is affected" + model_ +
               " (expected --penetrance F above 0, or the member unaffected or of unknown status)";
    }
    if (model.penetrance == 1.0) {
        return "the unaffected " + who(member) + " certainly carries the disease allele: " + route +
               "; with penetrance 1 every carrier is affected" + model_ +
               " (expected --penetrance F below 1, or the member affected or of unknown status)";
    }
    return "the unaffected " + who(member) + " cannot carry the disease allele: " + route +
           "; with a phenocopy rate of 1 every member without it is affected" + model_ +
           " (expected --phenocopy R below 1, or the member affected or of unknown status)";
}

}  // namespace

CarrierFamily carrierFamily(const AnalysisState& state) {
    CarrierFamily family;
    const std::size_t n = state.members.size();
    std::unordered_map<std::string_view, int> byId;
    for (std::size_t i = 0; i < n; ++i) byId.emplace(state.members[i].id, static_cast<int>(i));
    std::vector<bool> founder(n, false);
    for (std::size_t f : state.founderMembers) {
        if (f < n) founder[f] = true;
    }
    family.father.assign(n, -1);
    family.mother.assign(n, -1);
    family.phenotype.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const PedigreeMember& m = state.members[i];
        if (!founder[i]) {
            const auto father = byId.find(m.fatherId);
            const auto mother = byId.find(m.motherId);
            if (father == byId.end() || mother == byId.end()) {
                throw InputError(pedigreeFile(state), m.line,
                                 "a parent of " + quoted(m.id) + " is not in the pedigree (expected both parents)");
            }
            family.father[i] = father->second;
            family.mother[i] = mother->second;
        }
        family.ids.push_back(m.id);
        family.phenotype[i] = !m.affectionKnown ? Phenotype::Unknown
                              : m.affection == 0 ? Phenotype::Affected
                                                 : Phenotype::Unaffected;
    }
    family.carrier = state.carrierMember;
    return family;
}

void prepareCarrierSampler(AnalysisState& state) {
    const CarrierFamily family = carrierFamily(state);
    const DiseaseModel& model = state.diseaseModel;
    auto sampler = std::make_shared<const CarrierSampler>(family, model.penetrance, model.phenocopy);
    if (sampler->possible()) {
        state.carrierSampler = std::move(sampler);
        return;
    }
    // The first member (parents first) whose status its ancestry rules out.
    const auto& reachable = sampler->reachable();
    for (std::size_t i = 0; i < reachable.size(); ++i) {
        if (reachable[i] == 0) {
            throw InputError(pedigreeFile(state), state.members[i].line, ancestryReason(state, family, reachable, i));
        }
    }
    // Otherwise the statuses clash further apart: the shortest run of
    // members, in pedigree order, whose statuses cannot all hold; the last of
    // them is named. Adding a status can only make the statuses less likely,
    // so the run is found by halving.
    auto possibleUpTo = [&](std::size_t count) {
        CarrierFamily prefix = family;
        for (std::size_t i = count; i < prefix.phenotype.size(); ++i) prefix.phenotype[i] = Phenotype::Unknown;
        return CarrierSampler(prefix, model.penetrance, model.phenocopy).possible();
    };
    std::size_t lo = 0, hi = family.phenotype.size();  // possible with lo statuses, impossible with hi
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        (possibleUpTo(mid) ? lo : hi) = mid;
    }
    const PedigreeMember& member = state.members[hi - 1];
    throw InputError(pedigreeFile(state), member.line,
                     "the " + statusWord(family.phenotype[hi - 1]) + " " + who(member) +
                         " cannot be so together with the statuses of the members before it (penetrance " +
                         number(model.penetrance) + ", phenocopy rate " + number(model.phenocopy) +
                         "): no choice of carriers gives them all (expected statuses a dominant disease can "
                         "produce, or another --penetrance or --phenocopy)");
}

void drawCarriers(AnalysisState& state) {
    if (!state.carrierSampler) throw std::logic_error("drawCarriers: no carrier sampler was prepared");
    state.carrierStates = state.carrierSampler->draw(state.random);
}

void markUnknownStatuses(AnalysisState& state) {
    if (!state.carriersDrawn) return;
    auto& records = state.genotypedIndividuals;
    for (std::size_t r = 0; r < records.size() && r < state.inputMembers.size(); ++r) {
        records[r].statusKnown = state.memberAt(state.inputMembers[r]).affectionKnown;
    }
}

std::vector<std::size_t> carrierMembers(const AnalysisState& state) {
    std::vector<std::size_t> carriers;
    const std::size_t simulated = std::min(state.members.size(), static_cast<std::size_t>(std::max(state.runPeopleCount, 0)));
    for (std::size_t i = 0; i < state.members.size(); ++i) {
        // A member past the run's people keeps whatever an earlier run left.
        const bool inRun = i < simulated || i == state.carrierMember;
        if (inRun && state.members[i].diseaseHaplotype >= 0) carriers.push_back(i);
    }
    return carriers;
}

std::string carrierIdList(const AnalysisState& state, const std::vector<std::size_t>& carriers) {
    std::string out;
    for (std::size_t i : carriers) {
        if (!out.empty()) out += ',';
        out += state.members.at(i).id;
    }
    return out;
}

}  // namespace varnock

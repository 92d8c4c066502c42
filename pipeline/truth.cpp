/*
 * Writes the known truth of a simulated pedigree as BED text: the stretches where each member
 * carries the disease haplotype, and the region that detection could find. For the second, the
 * genotyped affected members are picked first, detectableRegionOf combines them with the stretches
 * and the disease position, and the optional region it returns goes to the writer. Run settings go
 * into comment lines above the data.
 */
#include "pipeline/bed.h"
#include "pipeline/pipeline.h"
#include "state/numbers.h"
#include "state/version.h"

namespace varnock {

void appendDiseaseHaplotypeBed(std::string& out, const AnalysisState& state,
                               const std::vector<CarrierStretches>& stretches) {
    out += "# where each simulated member carries the disease haplotype (haplotype1 of founder ";
    // A carrier index outside the member list is written as "?", whereas a bad index in the
    // stretches throws from at() below.
    out += state.carrierMember < state.members.size() ? state.members[state.carrierMember].id : "?";
    out += ", as the meioses copied it); name = <member id>:hap1 (from the father) or <member id>:hap2 "
           "(from the mother); end_snp is one past the last SNP\n";
    appendBedHeader(out);
    for (const CarrierStretches& member : stretches) {
        const std::string& id = state.members.at(member.member).id;
        // The pairs hold pointers, so the run lists are not copied. A haplotype without runs adds
        // no line.
        for (const auto& [runs, suffix] : {std::pair{&member.haplotype1, ":hap1"}, std::pair{&member.haplotype2, ":hap2"}}) {
            for (const Segment& run : *runs) appendBedLine(out, state, run, id + suffix);
        }
    }
}

// Returns indices into state.members, not positions among the records. With columns 2, 5 and 7 and
// the first and third records affected, the result is 2 and 7. A status of 0 counts as affected
// only when it is also marked known.
std::vector<std::size_t> genotypedAffectedMembers(const AnalysisState& state) {
    const std::vector<std::size_t> columns = genotypedMembers(state);
    const auto& records = state.genotypedIndividuals;
    std::vector<std::size_t> affected;
    for (std::size_t r = 0; r < columns.size(); ++r) {
        // The records are what detection reads; before they are read (or
        // when they do not stand for the columns), the pedigree's statuses.
        const bool isAffected = records.size() == columns.size()
                                    ? records[r].status == 0 && records[r].statusKnown
                                    : state.members.at(columns[r]).affection == 0 &&
                                          state.members.at(columns[r]).affectionKnown;
        if (isAffected) affected.push_back(columns[r]);
    }
    return affected;
}

std::optional<Segment> detectableRegionOf(const AnalysisState& state, const std::vector<CarrierStretches>& stretches) {
    return detectableRegion(stretches, genotypedAffectedMembers(state), state.runDiseasePosition);
}

// Continues a line the caller has begun: each part starts with "; " and no newline is added, so
// the caller must end the line.
void appendSimulationModels(std::string& out, const MeiosisSettings& meiosis) {
    out += meiosis.model == CrossoverModel::Map ? "; meiosis map" : "; meiosis interval";
    out += "; interference ";
    appendShortestReal(out, meiosis.interference);
    out += "; error_rate ";
    appendShortestReal(out, meiosis.errorRate);
    out += "; missing_rate ";
    appendShortestReal(out, meiosis.missingRate);
}

void appendDetectableRegionBed(std::string& out, const AnalysisState& state, const std::optional<Segment>& region,
                               std::uint32_t seed) {
    out += "# varnock ";
    out += versionString();
    out += "; seed ";
    out += std::to_string(seed);
    out += "\n# model: penetrance ";
    appendShortestReal(out, state.diseaseModel.penetrance);
    out += "; phenocopy ";
    appendShortestReal(out, state.diseaseModel.phenocopy);
    appendSimulationModels(out, state.meiosisSettings);
    out += "\n# the detectable truth: the stretch around the disease SNP ";
    out += std::to_string(state.runDiseasePosition);
    out += " on which every genotyped affected member who carries the disease allele there carries the disease "
           "haplotype by descent";
    // Added before the newline so that the note stays inside the comment line. Without a region
    // the file still gets its full header, just no data line.
    if (!region) out += " (none carries it there: no region)";
    out += "\n";
    appendBedHeader(out);
    if (region) appendBedLine(out, state, *region, "detectable_region");
}

}  // namespace varnock

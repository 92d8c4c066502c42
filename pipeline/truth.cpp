#include "pipeline/bed.h"
#include "pipeline/pipeline.h"

namespace varnock {

void appendDiseaseHaplotypeBed(std::string& out, const AnalysisState& state,
                               const std::vector<CarrierStretches>& stretches) {
    out += "# where each simulated member carries the disease haplotype (haplotype1 of founder ";
    out += state.carrierMember < state.members.size() ? state.members[state.carrierMember].id : "?";
    out += ", as the meioses copied it); name = <member id>:hap1 (from the father) or <member id>:hap2 "
           "(from the mother); end_snp is one past the last SNP\n";
    appendBedHeader(out);
    for (const CarrierStretches& member : stretches) {
        const std::string& id = state.members.at(member.member).id;
        for (const auto& [runs, suffix] : {std::pair{&member.haplotype1, ":hap1"}, std::pair{&member.haplotype2, ":hap2"}}) {
            for (const Segment& run : *runs) appendBedLine(out, state, run, id + suffix);
        }
    }
}

}  // namespace varnock

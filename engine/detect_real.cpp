#include "engine/detect_real.h"

#include <chrono>

#include "pipeline/bed.h"
#include "state/text_io.h"

namespace varnock {

std::vector<int> sharedAlleleCodesWithMissing(const std::vector<GenotypeRecord>& individuals, std::size_t snpCount,
                                              char missing) {
    std::vector<int> codes = computeSharedAlleleCodes(individuals, snpCount);
    // A missing call would read as a homozygote of the missing letter and
    // turn the SNP into a conflict; classify such SNPs again from the calls
    // that are there, one SNP at a time.
    std::vector<GenotypeRecord> called;
    for (std::size_t i = 0; i < snpCount; ++i) {
        bool anyMissing = false;
        for (const auto& record : individuals) {
            if (record.status == 0 && record.genotypes[i].first == missing) anyMissing = true;
        }
        if (!anyMissing) continue;
        called.clear();
        for (const auto& record : individuals) {
            if (record.status != 0 || record.genotypes[i].first == missing) continue;
            called.push_back(GenotypeRecord{{record.genotypes[i]}, 0, record.id});
        }
        codes[i] = computeSharedAlleleCodes(called, 1)[0];
    }
    return codes;
}

CommandRecord detectStages(AnalysisState& state, const RunOptions& options, Observer& observer, char missing) {
    const auto started = std::chrono::steady_clock::now();
    CommandRecord command;
    command.name = "detect";
    RunRecord& record = command.run;
    record.parameters.delta = static_cast<int>(state.runDelta);
    state.diseasedRegionKnown = false;
    state.sharedAlleleCodes = sharedAlleleCodesWithMissing(state.genotypedIndividuals, state.snpCount(), missing);

    const int snps = static_cast<int>(state.snpCount());
    auto mark = [&, last = started](const char* name) mutable {
        const auto now = std::chrono::steady_clock::now();
        record.stages.push_back({name, std::chrono::duration<double>(now - last).count()});
        last = now;
    };
    observer.progress("detecting segments", 0, 1);
    state.segments = detectSegments(state, 0, snps, kRunWindow, state.runDelta, options.detection);
    observer.progress("detecting segments", 1, 1);
    record.detected = state.segments;
    mark("detection");
    mergeSegmentsWithinGap(state);
    state.mergedSegments = state.segments;
    record.merged = state.segments;
    observer.progress("extending", 0, 2);
    extendSegments(state, kFirstExtensionStep, options.detection);
    record.extended250 = state.segments;
    observer.progress("extending", 1, 2);
    extendSegments(state, kSecondExtensionStep, options.detection);
    record.extended100 = state.segments;
    observer.progress("extending", 2, 2);
    mark("extension");

    OutputFile bed(options.output(kDetectBedFile));
    std::string& out = bed.buffer();
    appendBedHeader(out);
    const std::pair<const std::vector<Segment>*, std::string> stages[] = {
        {&record.detected, "detected"},
        {&record.merged, "merged"},
        {&record.extended250, "extended_" + std::to_string(kFirstExtensionStep)},
        {&record.extended100, "extended_" + std::to_string(kSecondExtensionStep)}};
    for (const auto& [segments, name] : stages) {
        for (const auto& segment : *segments) appendBedLine(out, state, segment, name);
    }
    bed.commit();
    mark("report");

    command.segments = state.segments;
    command.longest = longestLength(state.segments);
    command.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return command;
}

}  // namespace varnock

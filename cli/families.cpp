/*
 * Joins the separate scans of several families into one body of evidence and hands the three
 * combined files to a ResultSet. The caller first declares the files, then has them computed and
 * written, and may last print the strongest stretches. Files and terminal report draw on the same
 * CombinedEvidence, so their statistics, p-values and threshold agree.
 */
#include "cli/families.h"

#include <algorithm>
#include <iostream>

#include "picture/evidence_picture.h"
#include "state/numbers.h"
#include "state/text_io.h"
#include "state/version.h"

namespace varnock {

void declareCombined(ResultSet& set, const std::string& out, bool combined) {
    for (const char* name : {kCombinedRegionsFile, kCombinedTrackFile, kCombinedPictureFile}) {
        if (combined) {
            set.output("the result file", inDirectory(out, name));
        } else {
            // A combined file left in this directory by an earlier run would not belong to this
            // slice, so it is registered as stale rather than passed over.
            set.stale(inDirectory(out, name));
        }
    }
}

namespace {

/// A setting of a null's header ("none" when it has none).
std::string nullSetting(const NullSet& null, const std::string& key) {
    // The settings are a list of pairs, so the first match wins. "none" is also what nullSettings
    // writes for the window under the shared detector.
    for (const auto& [k, value] : null.settings) {
        if (k == key) return value;
    }
    return "none";
}

}  // namespace

// `results` must run parallel to `families`, hold at least one entry, and have a null in each: the
// optionals are dereferenced without a test.
CombinedEvidence writeCombined(ResultSet& set, const std::string& out, const std::vector<FamilyEntry>& families,
                               const std::vector<const GenomeResults*>& results, std::uint32_t runSeed) {
    std::vector<FamilyScan> scans;
    for (std::size_t f = 0; f < families.size(); ++f) {
        // Each scan holds pointers into `results`, which must therefore stay alive and unmoved
        // until combineFamilies returns.
        scans.push_back({families[f].name, &results[f]->regions, &*results[f]->null});
    }
    const CombinedEvidence combined = combineFamilies(scans);
    // Detector and window are read from the first family's null alone and stated for the whole
    // combination.
    const NullSet& first = *results.front()->null;
    const std::string detector = nullSetting(first, "detector");
    std::vector<std::pair<std::string, std::string>> provenance{{"version", versionString()},
                                                                {"seed", std::to_string(runSeed)},
                                                                {"detector", detector},
                                                                {"window", nullSetting(first, "window")}};
    for (std::size_t f = 0; f < families.size(); ++f) {
        provenance.emplace_back("family", families[f].name + "\tseed " + std::to_string(results[f]->null->seed) +
                                              "\t" + families[f].vcf);
    }
    const std::string line = std::string("varnock ") + versionString() + ", seed " + std::to_string(runSeed) +
                             ", detector " + detector + ", " + std::to_string(families.size()) + " families, " +
                             std::to_string(combined.genomes) + " null genomes each";
    set.write(inDirectory(out, kCombinedRegionsFile), combinedRegionsTable(combined, provenance));
    set.write(inDirectory(out, kCombinedTrackFile), combinedBedGraph(combined, line));
    set.write(inDirectory(out, kCombinedPictureFile), combinedEvidenceSvg(results.front()->extents, combined, line));
    return combined;
}

/// The combined evidence's strongest stretches, on the terminal.
void reportCombined(const CombinedEvidence& combined) {
    std::cerr << "varnock: the families combined (Fisher's combination at each position, against "
              << combined.genomes << " combined null genomes), strongest first:\n";
    const std::size_t shown = std::min<std::size_t>(combined.intervals.size(), 5);
    for (std::size_t i = 0; i < shown; ++i) {
        const CombinedInterval& s = combined.intervals[i];
        // Starts count from 0 and ends are exclusive, so adding 1 to the start gives an inclusive
        // range: 999 and 2000 print as 1000-2000.
        std::cerr << "  " << s.chromosome << ":" << s.startBp + 1 << "-" << s.endBp << "  fisher "
                  << fixedText(s.statistic, 4) << ", " << s.families << " of " << combined.families.size()
                  << " families, genome-wide p = " << generalText(s.evidence.p) << " (95% "
                  << generalText(s.evidence.low) << " to " << generalText(s.evidence.high) << ")\n";
    }
    if (combined.intervals.size() > shown) std::cerr << "  ... (every stretch in " << kCombinedRegionsFile << ")\n";
    std::cerr << "varnock: genome-wide 5 % threshold of the combination: ";
    // For a combination lengthCm holds a level of the Fisher statistic, not a length, and is empty
    // when the null genomes are too few.
    if (combined.significant.lengthCm) {
        std::cerr << "fisher above " << fixedText(*combined.significant.lengthCm, 4) << '\n';
    } else {
        std::cerr << "NA (" << combined.genomes << " null genomes are too few for it)\n";
    }
}

}  // namespace varnock

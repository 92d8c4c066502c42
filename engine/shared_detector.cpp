/*
 * Searches a store's genotyped records for regions that the affected share, and renders them as a
 * BED file and a table. The disease model is turned into the detector's model, the records into
 * parallel lists of genotypes and roles, and the order of the regions found gives their rank. Both
 * writers append to a caller's string, starting with provenance lines built beforehand. Sharers
 * are indices into state.genotypedIndividuals, so the table must be written from the same records
 * the search ran on.
 */
#include "engine/shared_detector.h"

#include "state/result_set.h"

#include <cmath>
#include <cstdio>

#include "detection/detect.h"
#include "pipeline/bed.h"
#include "pipeline/pipeline.h"
#include "state/numbers.h"
#include "state/output_file.h"
#include "state/text_io.h"
#include "state/version.h"

namespace varnock {

SharedModel sharedModelOf(const DiseaseModel& model, double detectErrorRate) {
    SharedModel shared;
    shared.errorRate = detectErrorRate;
    shared.penetrance = model.penetrance;
    shared.phenocopy = model.phenocopy;
    // Zero or less leaves the choice to the model; a positive value, say 2, is used as it stands.
    shared.maxExcluded =
        model.maxMissingAffected > 0 ? model.maxMissingAffected : SharedModel::automaticExcluded(model);
    return shared;
}

std::string lodText(double value) {
    // The cut-off is half of the last decimal: -0.0004 becomes 0 and prints as 0.000, while
    // -0.0006 still prints as -0.001.
    return fixedText(std::abs(value) < 0.0005 ? 0.0 : value, 3);  // never "-0.000"
}

std::vector<SharedRegion> detectSharedRegions(const AnalysisState& state, const SharedModel& model,
                                              const PanelLetterCounts* counts) {
    const PanelRows panel(state);
    const std::size_t snps = state.snpCount();
    // Prepared counts serve only when taken from the very storage these rows index; otherwise the
    // letters are counted afresh.
    const std::vector<SnpAlleles> alleles = counts && counts->preparedFrom(panel.storage())
                                                ? counts->alleles(panel.rows())
                                                : panelAlleles(panel.storage(), panel.rows(), snps);
    std::vector<std::span<const Genotype>> genotypes;
    std::vector<SharedRole> roles;
    for (const GenotypeRecord& r : state.genotypedIndividuals) {
        // This is a view of the store's letters, so r must stay a reference. Ignored records get
        // an entry too, which keeps a sharer's index equal to its record's index.
        genotypes.emplace_back(r.genotypes);
        // Whether the status is known is tested first, so a 0 in a record of unknown status does
        // not count as affected.
        roles.push_back(!r.statusKnown ? SharedRole::Ignored
                        : r.status == 0 ? SharedRole::Affected
                                        : SharedRole::Unaffected);
    }
    // Taking the first snps positions requires the map to hold at least that many.
    const SharedInput input{genotypes, roles, alleles, std::span<const double>(state.geneticPositions).first(snps)};
    return findSharedRegions(input, model);
}

std::string sharedProvenance(const AnalysisState& state, const SharedModel& model, std::optional<std::uint32_t> seed) {
    std::string out = "# varnock ";
    out += versionString();
    out += "; seed ";
    if (seed) {
        appendInt(out, *seed);
    } else {
        out += "none (real genotypes)";
    }
    // "; name value" pairs, reals in their shortest form.
    const auto real = [&](const char* name, double value) {
        out += name;
        appendShortestReal(out, value);
    };
    const MeiosisSettings& m = state.meiosisSettings;
    real("; detector shared (affected sharing one haplotype by descent); detect_error_rate ", model.errorRate);
    real("; max_missing_affected searched ", model.maxExcluded);
    real("\n# model: penetrance ", model.penetrance);
    real("; phenocopy ", model.phenocopy);
    appendSimulationModels(out, m);
    out += "\n# lod: log10 likelihood ratio = affected_lod + unaffected_lod + search_lod; regions ranked by it\n";
    return out;
}

void appendSharedRegionsBed(std::string& out, const AnalysisState& state, const std::vector<SharedRegion>& regions,
                            const std::string& provenance) {
    out += provenance;
    appendBedHeader(out);
    for (std::size_t i = 0; i < regions.size(); ++i) {
        // Names count from 1, so shared_1 is the table's rank 1.
        appendBedLine(out, state, {regions[i].start, regions[i].end}, "shared_" + std::to_string(i + 1));
    }
}

void appendSharedRegionsTable(std::string& out, const AnalysisState& state, const std::vector<SharedRegion>& regions,
                              const std::string& provenance) {
    out += provenance;
    out += kSharedRegionsHeader;
    const auto cM = [&](int snp) {
        // A SNP beyond the end of the map gets 0.0 instead of a read out of bounds.
        return static_cast<std::size_t>(snp) < state.geneticPositions.size() ? state.geneticPositions[snp] : 0.0;
    };
    const auto lod = [&](double value) { out += lodText(value); };
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const SharedRegion& r = regions[i];
        appendInt(out, static_cast<long long>(i + 1));
        out += '\t';
        out += state.chromosomeName();
        out += '\t';
        appendInt(out, r.start);
        out += '\t';
        appendInt(out, r.end);
        out += '\t';
        appendInt(out, state.snpPositions[r.start]);
        out += '\t';
        // The end is exclusive: a region from 10 to 14 covers SNPs 10 to 13, so its last base pair
        // is that of SNP 13. An empty region must not get here.
        appendInt(out, state.snpPositions[r.end - 1]);
        out += '\t';
        appendShortestReal(out, cM(r.start));
        out += '\t';
        appendShortestReal(out, cM(r.end - 1));
        out += '\t';
        // The length borrows the LOD format, so it has three decimals while the two ends keep
        // their shortest form.
        lod(cM(r.end - 1) - cM(r.start));
        // The order must match the column names in kSharedRegionsHeader.
        for (double value : {r.lod, r.affectedLod, r.unaffectedLod, r.searchLod}) {
            out += '\t';
            lod(value);
        }
        out += '\t';
        appendInt(out, static_cast<long long>(r.sharers.size()));
        out += '\t';
        for (std::size_t k = 0; k < r.sharers.size(); ++k) {
            if (k > 0) out += ',';
            const std::string& id = state.genotypedIndividuals[static_cast<std::size_t>(r.sharers[k])].id;
            // A record without an id is named by its place counted from 1: index 4 gives record5.
            out += id.empty() ? "record" + std::to_string(r.sharers[k] + 1) : id;
        }
        out += '\n';
    }
}

std::vector<SharedRegion> detectAndWriteSharedRegions(const AnalysisState& state, const SharedModel& model,
                                                      const std::string& outDir) {
    // The search runs before any output is opened, so if it throws, no file has been touched.
    std::vector<SharedRegion> regions = detectSharedRegions(state, model);
    const std::string provenance = sharedProvenance(state, model, std::nullopt);
    // The caller holds the results lock on outDir and checked these targets.
    ResultSet files(outDir);
    const std::string bed = inDirectory(outDir, kSharedRegionsBedFile);
    const std::string table = inDirectory(outDir, kSharedRegionsTableFile);
    files.output("the result file", bed);
    files.output("the result file", table);
    appendSharedRegionsBed(files.open(bed).buffer(), state, regions, provenance);
    appendSharedRegionsTable(files.open(table).buffer(), state, regions, provenance);
    // Commit comes once both buffers are filled, so an exception while filling either one skips it
    // for both.
    files.commit();
    return regions;
}

}  // namespace varnock

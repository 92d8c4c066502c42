/*
 * Works out, as sentences for the user, why a detection pass accepted nothing. The input is
 * checked first: individuals, affected status, record count, reference panel; only if detection
 * had something to work on are windows examined. That second half reruns detection over the whole
 * panel and reduces its segments to one flag per window, so that passes under different conditions
 * can be compared window by window. One comparison sorts the rejected windows by cause, the other
 * leaves out one record at a time to find who blocked them. The caller's state is only read;
 * records are altered in a private copy.
 */
#include <algorithm>
#include <cstdio>
#include <utility>

#include "state/text_io.h"

#include "pipeline/pipeline.h"

namespace varnock {

namespace {

std::string percent(double value) {
    // %g prints at most six significant digits and drops trailing zeros, so 5.0 gives "5%" and
    // 0.25 gives "0.25%"; the longest such text fits easily in the buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%g%%", value);
    return text;
}

/// Window index of every window of `segments`, a detection's accepted runs.
std::vector<char> acceptedWindows(const std::vector<Segment>& segments, long windows, int window) {
    // Counts on segments that start on a multiple of `window` and end within the panel the windows
    // cover. With a window of 10, the segment [20, 45) visits 20, 30 and 40 and marks windows 2, 3
    // and 4. A start off the grid could miss the last window it touches.
    std::vector<char> accepted(static_cast<std::size_t>(windows), 0);
    for (const auto& segment : segments) {
        for (long long q = segment.start; q < segment.end; q += window) accepted[static_cast<std::size_t>(q / window)] = 1;
    }
    return accepted;
}

/// For every genotyped record that detection consults: how many windows of
/// the run's first pass it alone stopped (that open when it is left out, the
/// shared allele codes worked out without it). Records in file order, only
/// those that stopped some window.
std::vector<std::pair<std::size_t, long>> windowStoppers(const AnalysisState& state, long windows,
                                                         const DetectionOptions& options) {
    // Runs one detection as a baseline and one more per consulted record, so the cost grows with
    // the family size; the caller limits it. A window that two members block independently opens
    // for neither and is credited to nobody.
    std::vector<std::pair<std::size_t, long>> stoppers;
    // The panel is read where it lies; only the records and codes change.
    AnalysisState light;
    const PanelRows panel(state);
    if (state.sharedReferencePanel.haplotypes) {
        light.sharedReferencePanel = state.sharedReferencePanel;
    } else {
        // Points at the caller's panel instead of copying it, so `state` must outlive `light`,
        // which it does within this function.
        light.sharedReferencePanel.haplotypes = &state.referencePanel;
        light.sharedReferencePanel.rows.assign(panel.rows().begin(), panel.rows().end());
    }
    light.diseaseModel = state.diseaseModel;
    light.genotypedIndividuals = state.genotypedIndividuals;
    // Taken once from the unaltered state, so a record's role does not shift while others are
    // hidden.
    const RecordRules rules = recordRules(state, DetectionForm::AffectedAndUnaffected);
    const int snps = static_cast<int>(state.snpCount());
    const auto before = acceptedWindows(
        detect(state, 0, snps, state.runWindow, state.runDelta, DetectionForm::AffectedAndUnaffected, options), windows,
        state.runWindow);
    for (std::size_t r = 0; r < light.genotypedIndividuals.size(); ++r) {
        GenotypeRecord& record = light.genotypedIndividuals[r];
        // Detection does not consult such a record, so hiding it would cost a whole pass and open
        // nothing.
        if (rules.role(record) == RecordRole::Ignored) continue;
        // An unknown status takes the record out of the evidence while it keeps its place, so the
        // index r still names the same individual in the caller's list.
        record.statusKnown = false;
        // The codes must be worked out again for each record: if one homozygote alone makes a
        // SNP's code -1, the old codes would keep the window shut even with that record hidden.
        light.sharedAlleleCodes = computeSharedAlleleCodes(light.genotypedIndividuals, state.snpCount(),
                                                           state.diseaseModel.maxMissingAffected);
        const auto opened = acceptedWindows(
            detect(light, 0, snps, state.runWindow, state.runDelta, DetectionForm::AffectedAndUnaffected, options),
            windows, state.runWindow);
        // Puts the record back before the next is tried; otherwise the hidden records would pile
        // up and the counts would no longer belong to one member.
        record.statusKnown = true;
        long count = 0;
        for (std::size_t w = 0; w < opened.size(); ++w) count += opened[w] && !before[w];
        if (count > 0) stoppers.emplace_back(r, count);
    }
    return stoppers;
}

}  // namespace

WindowRejections countWindowRejections(const AnalysisState& state, int window, double tolerance,
                                       const DetectionOptions& options) {
    // Compares a full pass with one that looks at affected records only. Each window lands in
    // exactly one of the four classes, so they add up to `windows`.
    WindowRejections counts;
    const int snps = static_cast<int>(state.snpCount());
    if (snps == 0 || window < 1) return counts;
    // Rounds up so that a shorter last window counts too: 25 SNPs in windows of 10 give (25 + 9) /
    // 10 = 3.
    counts.windows = (static_cast<long>(snps) + window - 1) / window;
    const auto full = acceptedWindows(
        detect(state, 0, snps, window, tolerance, DetectionForm::AffectedAndUnaffected, options), counts.windows,
        window);
    const auto affectedOnly = acceptedWindows(
        detect(state, 0, snps, window, tolerance, DetectionForm::AffectedOnly, options), counts.windows, window);
    const auto& codes = state.sharedAlleleCodes;
    for (long w = 0; w < counts.windows; ++w) {
        const auto k = static_cast<std::size_t>(w);
        if (full[k]) {
            ++counts.accepted;
            continue;
        }
        // Both bounds are capped at the number of codes. This cuts the last window short at the
        // panel's end, and if no codes are stored the range is empty and shows no conflict.
        const auto from = codes.begin() + std::min<long>(static_cast<long>(codes.size()), w * window);
        const auto to = codes.begin() + std::min<long>(static_cast<long>(codes.size()), (w + 1) * window);
        if (std::find(from, to, -1) != to) {
            ++counts.conflict;
        } else if (affectedOnly[k]) {
            // The affected records alone let this window through, so the unaffected ones are what
            // turned it down in the full pass.
            ++counts.unaffectedFits;
        } else {
            ++counts.affectedUnexplained;
        }
    }
    return counts;
}

std::vector<std::string> explainEmptyDetection(const AnalysisState& state, const DetectionOptions& options,
                                               const StatusSource& source) {
    std::vector<std::string> reasons;
    const auto& records = state.genotypedIndividuals;
    // A status of 0 counts only when it is known, as detection does not read the others as
    // affected.
    const auto affected =
        std::count_if(records.begin(), records.end(), [](auto& r) { return r.status == 0 && r.statusKnown; });
    if (records.empty()) {
        reasons.push_back(source.file + " lists no individual");
    } else if (affected == 0) {
        reasons.push_back("no individual in " + source.file + " has status 0 (affected)");
    }
    // Reported beside the reasons above, not instead of them, since a wrong count can be what
    // shifted the statuses onto the wrong columns.
    if (static_cast<long long>(records.size()) != state.runInputCount) {
        reasons.push_back(source.file + " lists " + std::to_string(records.size()) +
                          " individuals but " + std::to_string(state.runInputCount) +
                          " input individuals were simulated; genotype columns are matched to its lines by position");
    }
    if (PanelRows(state).empty()) {
        reasons.push_back("the reference panel has no haplotypes left after removing the founders");
        return reasons;
    }
    // Tested after the panel so that an empty panel is still reported; without affected
    // individuals the window counts would explain nothing.
    if (records.empty() || affected == 0) return reasons;

    // Why each window of the run's first pass was turned down. A tolerance
    // cuts both ways: a larger one explains more affected individuals, but it
    // also lets an unaffected individual fit the shared haplotype, which
    // rejects the window as well.
    const WindowRejections counts = countWindowRejections(state, state.runWindow, state.runDelta, options);
    const std::string of = " of " + std::to_string(counts.windows) + " windows of " + std::to_string(state.runWindow) +
                           " SNPs";
    // Who stopped the windows: one member left out at a time (a few dozen
    // detections at most; this runs only when nothing was found). Said also
    // when every window conflicts: one phenocopy among the affected does that.
    auto stoppedBy = [&] {
        constexpr std::size_t kMostRecordsLeftOut = 64;
        // The limit is on all records, ignored ones included, so it bounds the number of extra
        // detections from above. Beyond it the sentence is simply left out.
        if (records.size() > kMostRecordsLeftOut) return;
        const auto stoppers = windowStoppers(state, counts.windows, options);
        if (stoppers.empty()) return;
        std::string list;
        // r was counted in a copy that keeps the order of `records`, so it finds the same
        // individual here.
        for (const auto& [r, count] : stoppers) {
            const GenotypeRecord& record = records[r];
            list += (list.empty() ? "" : ", ") + quoted(record.id) +
                    (record.status == 0 ? " (affected) " : " (unaffected) ") + std::to_string(count);
        }
        reasons.push_back("windows that one member alone stopped (they pass without it): " + list + of +
                          "; an affected member who stops many may be a phenocopy (--phenocopy R with "
                          "--max-missing-affected 1), an unaffected one a carrier (--penetrance F below 1)");
    };
    // With every window in the conflict class the other classes are 0, so the sentences on
    // tolerance below would have nothing to report.
    if (counts.conflict == counts.windows) {
        reasons.push_back("every window holds a SNP where affected individuals are homozygous for different "
                          "alleles, so no haplotype can be shared anywhere: check the affection codes in " +
                          source.file + (source.byPosition ? " and that its lines follow the genotype columns" : ""));
        stoppedBy();
        return reasons;
    }
    if (counts.unaffectedFits > 0) {
        reasons.push_back(std::to_string(counts.unaffectedFits) + of +
                          " had a reference haplotype that every affected individual shares, but an unaffected "
                          "individual fits it too within the tolerance of " + percent(state.runDelta) +
                          ": a smaller --delta keeps unaffected individuals out");
    }
    if (counts.affectedUnexplained > 0) {
        // The warning about unaffected individuals is added only when the sentence before has not
        // already covered that side of the tolerance.
        reasons.push_back(std::to_string(counts.affectedUnexplained) + of +
                          " had no reference haplotype that every affected individual shares within " +
                          percent(state.runDelta) + " mismatches: a larger --delta accepts more there" +
                          (counts.unaffectedFits > 0 ? "" : ", but also lets unaffected individuals fit"));
    }
    if (counts.conflict > 0) {
        reasons.push_back(std::to_string(counts.conflict) + of +
                          " hold a SNP where affected individuals are homozygous for different alleles (no tolerance "
                          "helps there)");
    }
    stoppedBy();
    return reasons;
}

}  // namespace varnock

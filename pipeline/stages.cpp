/*
 * Takes the founders' own haplotypes out of the reference panel and adjusts detected segments. The
 * panel is either erased in place or left whole and read through a list of kept rows; both ways
 * rely on panel individual i owning columns 2i and 2i + 1 and refuse a panel that is too small
 * before changing anything. Segments are joined across small gaps or grown outwards by running
 * detection again on windows beside them.
 */
#include <algorithm>
#include <vector>

#include "detection/detect.h"
#include "pipeline/pipeline.h"
#include "state/errors.h"

namespace varnock {

namespace {

/// Refuses a panel too small to hold every founder's two columns.
void checkPanelHoldsFounders(const AnalysisState& state, std::size_t panelSize) {
    if (state.founderIndices.empty()) return;
    const int largest = *std::max_element(state.founderIndices.begin(), state.founderIndices.end());
    // Indices count from 0, so a largest founder of 4 needs 2 * 5 = 10 columns.
    const std::size_t needed = 2 * static_cast<std::size_t>(largest + 1);
    if (panelSize < needed) {
        throw Error(std::string(kReferencePanelFile) + ": the reference panel has " + std::to_string(panelSize) +
                    " haplotypes, but founder individual " + std::to_string(largest) + " needs at least " +
                    std::to_string(needed) + " (two columns per panel individual)");
    }
}

bool isFounderColumn(const std::vector<int>& founders, std::size_t column) {
    return std::find(founders.begin(), founders.end(), static_cast<int>(column / 2)) != founders.end();
}

}  // namespace

// Shortens the panel in place, so it must run once per loaded panel: a second call would take
// other individuals' columns. The founder indices must be distinct for the same reason.
void removeFounderHaplotypes(AnalysisState& state) {
    auto& panel = state.referencePanel;
    if (state.founderIndices.empty()) return;
    checkPanelHoldsFounders(state, panel.size());
    // By real index, largest first, so earlier indices stay valid. For the
    // 340-haplotype panel this removes exactly what walking a counter down from
    // 339 removes; for other sizes it still removes the founders' own columns.
    std::vector<int> founders = state.founderIndices;
    std::sort(founders.begin(), founders.end());
    for (auto it = founders.rbegin(); it != founders.rend(); ++it) {
        // Founders 1 and 3 lose columns 6 and 7 first, then 2 and 3, which have not moved.
        const auto first = panel.begin() + 2 * static_cast<std::ptrdiff_t>(*it);
        panel.erase(first, first + 2);
    }
}

// Keeps a pointer to the caller's panel, not a copy, so that panel must outlive the state's use of
// it and keep its columns in place. With six columns and founder 1, the rows are 0, 1, 4 and 5.
void shareReferencePanel(AnalysisState& state, const std::vector<Haplotype>& panel) {
    checkPanelHoldsFounders(state, panel.size());
    auto& shared = state.sharedReferencePanel;
    shared.haplotypes = &panel;
    shared.rows.clear();
    for (std::size_t column = 0; column < panel.size(); ++column) {
        if (!isFounderColumn(state.founderIndices, column)) shared.rows.push_back(static_cast<int>(column));
    }
    state.referencePanel.clear();
}

void mergeSegmentsWithinGap(AnalysisState& state) { joinSegmentsWithin(state.segments, kRunMergeGap); }
void mergeSegmentsWithinGap(AnalysisState& state, long long gap) { joinSegmentsWithin(state.segments, gap); }

// Expects the segments sorted and apart, and a positive step, which is both the window tested and
// the distance moved. Segments may end up touching but are not joined here.
void extendSegments(AnalysisState& state, int step, const DetectionOptions& options) {
    auto& segments = state.segments;
    const long long snps = static_cast<long long>(state.snpCount());
    const double tolerance = state.runDelta;
    auto found = [&](long long first, long long end) {
        return !detectSegments(state, static_cast<int>(first), static_cast<int>(end), step, tolerance, options).empty();
    };
    for (std::size_t k = 0; k < segments.size(); ++k) {
        Segment& segment = segments[k];
        // Left end; the previous segment is already extended.
        for (;;) {
            if (k == 0) {
                // A remainder shorter than a step is taken without a test. With step 10, a start
                // of 25 moves to 15 and 5 while detection finds something, then to 0.
                if (segment.start < step) {
                    segment.start = 0;
                    break;
                }
            } else if (static_cast<long long>(segment.start) - segments[k - 1].end < step) {
                // Less than a full window is left before the neighbour, so stopping here prevents
                // an overlap.
                break;
            }
            if (!found(segment.start - step, segment.start)) break;
            segment.start -= step;
        }
        // Right end; the next segment is not yet extended.
        for (;;) {
            if (k + 1 == segments.size()) {
                // The same rule at the panel's far end: with 100 SNPs and step 10, an end at 95
                // becomes 100.
                if (snps - segment.end < step) {
                    segment.end = static_cast<int>(snps);
                    break;
                }
            } else if (static_cast<long long>(segments[k + 1].start) - segment.end < step) {
                break;
            }
            if (!found(segment.end, static_cast<long long>(segment.end) + step)) break;
            segment.end += step;
        }
    }
}

}  // namespace varnock

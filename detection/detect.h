// Segment detection: windows of SNPs in which one reference haplotype (the
// candidate) is shared by every affected individual.
#pragma once

#include <span>
#include <vector>

#include "state/analysis_state.h"

namespace varnock {

class PreparedPanel;

/// The detection window of the compute run's first pass and of the affected-
/// only detection of its extension commands, in SNPs.
inline constexpr int kRunWindow = 500;

/// How detection runs. Results never depend on it.
struct DetectionOptions {
    int threads = 0;     ///< worker threads; 0 means one per core
    bool plain = false;  ///< the literal detectPlain instead of the fast kernel (for timing the two)
    /// Windows of a larger panel prepared once, of which the store's
    /// referencePanel is the haplotypes `preparedRows`, in order (the caller
    /// vouches for that). Used only when the two sizes agree.
    const PreparedPanel* prepared = nullptr;
    std::span<const int> preparedRows;

    /// The number of threads `threads` stands for (at least 1).
    int threadCount() const;
};

/// Which individuals a detection examines.
enum class DetectionForm {
    /// Affected records must fit the candidate with some partner
    /// (orientedPairFits); unaffected records must fit it with none (pairFits).
    AffectedAndUnaffected,
    /// Only affected records are examined; unaffected ones pass.
    AffectedOnly,
};

/// Windows [q, min(q + window, end)) for q = first, first + window, ... are
/// accepted when some candidate of referencePanel passes every record;
/// touching accepted windows are joined. Returns segments in ascending order.
/// Reads referencePanel, genotypedIndividuals and sharedAlleleCodes only.
/// Throws Error for a window below 1, std::out_of_range when `end` lies past
/// the data.
std::vector<Segment> detectSegments(const AnalysisState& state, int first, int end, int window,
                                    double tolerance, const DetectionOptions& options = {});

/// detectSegments with window kRunWindow and tolerance runDelta, examining
/// affected records only.
std::vector<Segment> detectAffectedSegments(const AnalysisState& state, int first, int end,
                                            const DetectionOptions& options = {});

/// The same detection in either form, with an explicit choice of form.
std::vector<Segment> detect(const AnalysisState& state, int first, int end, int window, double tolerance,
                            DetectionForm form, const DetectionOptions& options = {});

/// The literal reference version of detect(): one window, candidate, record
/// and partner at a time with the plain scans. Same answers as detect().
std::vector<Segment> detectPlain(const AnalysisState& state, int first, int end, int window,
                                 double tolerance, DetectionForm form);

/// Joins neighbours whose gap (next start minus previous end, signed, so
/// overlaps count) is at most maxGap, walking from the last segment back so a
/// chain collapses into its first segment. Returns true if any pair joined.
bool joinSegmentsWithin(std::vector<Segment>& segments, long long maxGap);

}  // namespace varnock

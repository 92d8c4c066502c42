// Segment detection: windows of SNPs in which one reference haplotype (the
// candidate) is shared by every affected individual.
#pragma once

#include <span>
#include <vector>

#include "state/analysis_state.h"

namespace varnock {

class PreparedPanel;

/// A store's reference panel, wherever it lies: its own referencePanel, or
/// rows of a shared panel (sharedReferencePanel). Valid while the store is.
class PanelRows {
public:
    explicit PanelRows(const AnalysisState& state);
    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    const Haplotype& operator[](std::size_t i) const { return storage_[static_cast<std::size_t>(rows_[i])]; }
    /// The haplotypes the rows index, and the rows.
    std::span<const Haplotype> storage() const { return storage_; }
    std::span<const int> rows() const { return rows_; }

private:
    std::span<const Haplotype> storage_;
    std::vector<int> own_;  ///< 0, 1, ... for a store's own panel
    std::span<const int> rows_;
};

/// The detection window of the compute run's first pass and of the affected-
/// only detection of its extension commands, in SNPs.
inline constexpr int kRunWindow = 500;

/// How detection runs. Results never depend on it.
struct DetectionOptions {
    int threads = 0;     ///< worker threads; 0 means one per core
    bool plain = false;  ///< the literal detectPlain instead of the fast kernel (for timing the two)
    /// Windows prepared once on the shared panel the store's panel is rows
    /// of (AnalysisState::sharedReferencePanel); used only when prepared
    /// from those very haplotypes.
    const PreparedPanel* prepared = nullptr;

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

/// What detection asks of each genotyped record about a candidate.
enum class RecordRole {
    Explained,  ///< affected: must fit the candidate with some partner (orientedPairFits)
    Vetoing,    ///< unaffected who cannot carry: must fit it with no partner (pairFits)
    Ignored,    ///< neither: unknown status, or unaffected where carriers may be unaffected
};

/// The rules of one detection: who is asked what, and how many affected
/// records a candidate may leave unexplained.
struct RecordRules {
    int tolerated = 0;            ///< affected records a candidate may fail (phenocopies, errors)
    bool unaffectedVeto = true;   ///< unaffected records rule candidates out
    RecordRole role(const GenotypeRecord& record) const {
        if (!record.statusKnown) return RecordRole::Ignored;
        if (record.status == 0) return RecordRole::Explained;
        return unaffectedVeto ? RecordRole::Vetoing : RecordRole::Ignored;
    }
};

/// The rules of `form` under state's disease model: unaffected records veto
/// only in the full form and only when every carrier is affected
/// (penetrance 1); up to maxMissingAffected affected records may go
/// unexplained.
RecordRules recordRules(const AnalysisState& state, DetectionForm form);

/// Windows [q, min(q + window, end)) for q = first, first + window, ... are
/// accepted when some candidate of referencePanel passes every record (all
/// but the disease model's maxMissingAffected affected ones, recordRules);
/// touching accepted windows are joined. Returns segments in ascending order.
/// Reads the reference panel (PanelRows), genotypedIndividuals and
/// sharedAlleleCodes only.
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

// The compute run's data files, shared allele codes, run stages and report.
// File names are fixed; the functions that read or write one take its path
// (the bare name, relative to the working directory, by default).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "detection/detect.h"
#include "simulation/descent.h"
#include "state/analysis_state.h"
#include "state/pedigree_file.h"

namespace varnock {

class OutputFile;

inline constexpr const char* kMeiosisFile = "test_of_meiosis.txt";
inline constexpr const char* kGenotypeFile = "genotype.txt";
inline constexpr const char* kChildrenFile = "children.ped";
inline constexpr const char* kReferencePanelFile = "hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased";
inline constexpr const char* kResultFile = "linked_region_10f.txt";
inline constexpr const char* kDiseaseHaplotypeFile = "disease_haplotype.bed";
inline constexpr const char* kDetectableRegionFile = "detectable_region.bed";

// ---- Simulated data files -------------------------------------------------

/// The genotyped (input) individuals' member indices, in the order of
/// genotype.txt's columns: those children.ped named (inputMembers), or
/// without them the last runInputCount members.
std::vector<std::size_t> genotypedMembers(const AnalysisState& state);

/// "test_of_meiosis.txt": every member's origin flags and alleles per SNP, in
/// haplotype order. Throws std::out_of_range naming a member whose haplotypes
/// do not span the panel.
void writeMeiosisFile(const AnalysisState& state, const std::string& path = kMeiosisFile);
/// The same into `file`, which the caller commits.
void writeMeiosisFile(const AnalysisState& state, OutputFile& file);
/// "genotype.txt": the input individuals (members runPeopleCount -
/// runInputCount .. last), genotype letters sorted by signed character code;
/// a call genotyping changed (callChanges) as it shows, a missing one "..".
void writeGenotypeFile(const AnalysisState& state, const std::string& path = kGenotypeFile);
/// The same into `file`, which the caller commits.
void writeGenotypeFile(const AnalysisState& state, OutputFile& file);
/// Appends one record (id, status) per line of "children.ped" up to the first
/// empty line.
void readChildrenFile(AnalysisState& state, const std::string& path = kChildrenFile);
/// The records of children.ped's lines already read: ids and statuses,
/// without genotypes.
std::vector<GenotypeRecord> childRecords(std::vector<ChildEntry> children);
/// Appends one genotype per SNP to every record, matching columns to records
/// by position. Messages name the file `displayName` (default: `path`), so
/// that a temporary read back is named as the file it becomes.
void readGenotypeFile(AnalysisState& state, const std::string& path = kGenotypeFile,
                      const std::string& displayName = {});
/// What readGenotypeFile appends on the file writeGenotypeFile has just
/// written, made from the input individuals' haplotypes without the file:
/// the same genotypes, warning and error (naming `displayName`, the file
/// these stand for). Needs haplotypes over the whole panel (as the writer
/// checks).
void genotypesFromMembers(AnalysisState& state, const std::string& displayName);
/// Appends one haplotype per column of the reference panel file and fills it.
void readReferencePanel(AnalysisState& state, const std::string& path = kReferencePanelFile);
/// The same for the panel of haplotype.phased whose SNP positions are
/// `positions`, into `panel` and `warnings`: it touches nothing else, so it
/// may run beside the writers. Rows are matched to SNPs by order; positions
/// that differ are counted in a warning, and a panel whose positions all
/// differ (another chromosome or genome build) is refused.
void readReferencePanel(std::span<const int> positions, std::vector<Haplotype>& panel,
                        std::vector<std::string>& warnings, const std::string& path = kReferencePanelFile);

/// "disease_haplotype.bed": a comment line saying what the file holds, the
/// BED header, then one line per carrier stretch, in member order, the
/// haplotype1 stretches before the haplotype2 ones; name "<member id>:hap1"
/// (the paternal copy) or "<member id>:hap2" (the maternal copy).
void appendDiseaseHaplotypeBed(std::string& out, const AnalysisState& state,
                               const std::vector<CarrierStretches>& stretches);

/// The members detection reads as affected, in genotype.txt's column order:
/// the genotyped records of status 0 whose status is known, by the member
/// each record stands for (genotypedMembers).
std::vector<std::size_t> genotypedAffectedMembers(const AnalysisState& state);

/// The last run's detectable truth (detectableRegion): the stretch around the
/// run's disease SNP that every genotyped affected carrier of the allele
/// carries by descent; std::nullopt when none carries it there.
std::optional<Segment> detectableRegionOf(const AnalysisState& state, const std::vector<CarrierStretches>& stretches);

/// "; meiosis map; interference M; error_rate E; missing_rate M": the
/// simulation's models as provenance lines state them.
void appendSimulationModels(std::string& out, const MeiosisSettings& meiosis);

/// "detectable_region.bed": how it was made (version, seed, the disease and
/// simulation models) and what it holds as comment lines, the BED header,
/// then the region's line (name detectable_region), none when there is no
/// region.
void appendDetectableRegionBed(std::string& out, const AnalysisState& state, const std::optional<Segment>& region,
                               std::uint32_t seed);

// ---- Shared allele codes --------------------------------------------------

/// Per SNP index: 0 undecided, 1 the smaller allele is shared, 2 the larger,
/// -1 affected individuals are homozygous for two different alleles. Only
/// records with status 0 are read.
///
/// With `tolerated` K above 0, detection may leave up to K affected records
/// unexplained, so K homozygotes of one allele do not decide anything: a SNP
/// is -1 when more than K affected are homozygous for each of two alleles,
/// else it names the allele more than K are homozygous for (1 when it is the
/// smaller of it and the other allele the affected carry, 2 when the
/// larger), else 0. Records whose status is unknown (statusKnown false) are
/// never read, and a missing call (isMissing) is no evidence: each SNP is
/// decided by the calls made there.
std::vector<int> computeSharedAlleleCodes(const std::vector<GenotypeRecord>& individuals, std::size_t snpCount,
                                          int tolerated = 0);

// ---- Run stages -----------------------------------------------------------

/// Removes panel individual r's haplotypes 2r and 2r+1 for every founder r.
/// Throws Error when the panel is too small to hold them.
void removeFounderHaplotypes(AnalysisState& state);
/// The same without a copy: the store's panel becomes `panel` (the whole
/// panel, as read, which must outlive the store's use of it) less the
/// founders' columns, read in place (sharedReferencePanel); referencePanel
/// is emptied. Throws Error as removeFounderHaplotypes does.
void shareReferencePanel(AnalysisState& state, const std::vector<Haplotype>& panel);
/// The compute run's merge stage joins segments at most this many SNPs apart.
inline constexpr int kRunMergeGap = 1500;
/// Joins segments at most kRunMergeGap SNPs apart.
void mergeSegmentsWithinGap(AnalysisState& state);
/// Joins segments at most `gap` SNPs apart (the run's rule for its window).
void mergeSegmentsWithinGap(AnalysisState& state, long long gap);
/// Grows every segment outward in steps of `step` SNPs while detection over
/// the next step still finds a segment; never past a neighbour, 0 or the SNP
/// count.
void extendSegments(AnalysisState& state, int step, const DetectionOptions& options = {});

// ---- Evaluation and report ------------------------------------------------

struct Score {
    double precision = 0;
    double recall = 0;
};

/// Scores segment [s0, s1) against the inclusive diseased region [dS, dE]
/// with `length` as the segment length used for precision.
Score evaluateSegment(int diseasedStart, int diseasedEnd, const Segment& segment, int length);

/// Appends "SNPs: <start>--><end>\n".
void appendSegmentLine(std::string& out, const Segment& segment);
/// Appends one row of the evaluation table; `bracketed` chooses "[ ]" (merge
/// and extend commands) over "( )" (the compute run) around the region.
void appendEvaluationRow(std::string& out, int diseasedStart, int diseasedEnd, const Segment& segment,
                         int length, bool bracketed);
inline constexpr const char* kEvaluationHeader =
    "diseased region\tdiseased_length\tget_region\tget_length\tprecision\trecall\n";

/// Moves the diseased bounds inward by one, writes a header and a row for each
/// longest segment, and returns the score of the last one (0, 0 without).
Score evaluateLongestSegments(AnalysisState& state, OutputFile& out);

/// The greatest segment length, 0 for none.
int longestLength(const std::vector<Segment>& segments);
/// Calls `visit(segment)` for each segment of the greatest length, in order.
template <class Visit>
void forEachLongest(const std::vector<Segment>& segments, Visit visit) {
    const int longest = longestLength(segments);
    for (const auto& segment : segments) {
        if (segment.length() == longest) visit(segment);
    }
}

/// The text of the merge and extend commands' evaluated result file: title,
/// segment lines, the longest segments' table, an empty line, every segment's
/// row with its own length.
void appendEvaluatedSegments(std::string& out, const AnalysisState& state, const std::string& title);

// ---- Diagnostics ------------------------------------------------------------

/// Why the windows of a detection pass over the whole panel were turned
/// down, counted per window (each window counts once, under the first that
/// applies).
struct WindowRejections {
    long windows = 0;
    long accepted = 0;
    long conflict = 0;             ///< holds a SNP whose shared allele code is -1: nothing can pass
    long unaffectedFits = 0;       ///< some candidate explains every affected record, but an unaffected one fits too
    long affectedUnexplained = 0;  ///< no candidate explains every affected record
};
WindowRejections countWindowRejections(const AnalysisState& state, int window, double tolerance,
                                       const DetectionOptions& options = {});

/// Likely reasons why the compute run's detection found no segment, one
/// sentence each, for the user: what the input lacks, and how many windows
/// were turned down for which reason, with the way --delta would help.
/// Where the statuses detection read came from, for the reasons to point at:
/// children.ped, its lines matched to the genotype columns by position, in a
/// simulation; the pedigree or the --children list, matched by id, for a real
/// family.
struct StatusSource {
    std::string file = kChildrenFile;
    bool byPosition = true;
};
std::vector<std::string> explainEmptyDetection(const AnalysisState& state, const DetectionOptions& options = {},
                                               const StatusSource& source = {});

}  // namespace varnock

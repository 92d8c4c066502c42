// The single store of everything varnock loads, simulates and detects.
//
// Plain records held by value in growable sequences; algorithms elsewhere are
// free functions that take the store by reference. Exactly one store exists in
// a process (the command line and the window each make one); tests make fresh
// ones freely.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "state/random.h"

namespace varnock {

/// One chromosome copy over the whole marker panel.
/// Invariant: `origins` has the length of `alleles`, or is empty for the
/// reference panel's haplotypes, which are never inherited and whose flags are
/// all 0 (storing them would double the panel's memory for nothing).
struct Haplotype {
    std::vector<char> alleles;          ///< one allele letter per SNP index
    std::vector<std::uint8_t> origins;  ///< per SNP index: 0 copied from the parent's haplotype1, 1 from haplotype2
    std::string name;                   ///< column name for reference-panel haplotypes, else empty

    Haplotype() = default;
    /// One allele per character of `letters`, origins all 0, empty name.
    explicit Haplotype(std::string_view letters);

    /// Appends one allele with origin 0 (the loaders' append operation).
    void appendAllele(char letter) {
        alleles.push_back(letter);
        origins.push_back(0);
    }
    std::size_t size() const { return alleles.size(); }
    /// Origin flag of SNP i (0 where no flags are stored).
    std::uint8_t origin(std::size_t i) const { return origins.empty() ? 0 : origins[i]; }
};

/// A genotype text as the system uses it: only its first two characters are
/// ever read. `second` is '\0' for a one-letter token (the text's terminator).
struct Genotype {
    char first = 0;
    char second = 0;
    friend bool operator==(const Genotype&, const Genotype&) = default;
};

/// The letter a missing call is stored as in both places of a genotype
/// (genotype.txt writes it ".."). Detection takes it as no evidence: an
/// affected record's missing call fits any allele, an unaffected record's
/// fits none, so a missing call never rules a candidate out.
inline constexpr char kMissingAllele = '.';
inline constexpr Genotype kMissingGenotype{kMissingAllele, kMissingAllele};
inline bool isMissing(const Genotype& g) { return g.first == kMissingAllele; }

/// Allele letters are ordered by their value as signed characters, so a
/// byte from 0x80 up sorts before every ASCII letter. It is the order in which
/// genotype.txt writes a genotype's two letters and by which the shared
/// allele codes name the smaller and the larger allele; every place that
/// orders letters goes through here.
inline signed char alleleRank(char letter) { return static_cast<signed char>(letter); }
/// The two letters in allele order: {smaller, larger}.
inline std::pair<char, char> allelesInOrder(char a, char b) {
    return alleleRank(b) < alleleRank(a) ? std::pair{b, a} : std::pair{a, b};
}

/// The genotype of two alleles as genotype.txt writes it: in allele order.
inline Genotype orderedGenotype(char a, char b) {
    const auto [smaller, larger] = allelesInOrder(a, b);
    return {smaller, larger};
}

/// The genotypes of one individual.
struct GenotypeRecord {
    std::vector<Genotype> genotypes;  ///< one per SNP index
    int status = 0;                   ///< from "children.ped": 0 affected, anything else unaffected
    std::string id;                   ///< from "children.ped"; empty when built from haplotypes
    /// False for a member whose status the pedigree leaves unknown, when the
    /// carriers are drawn given the statuses: detection neither explains nor
    /// consults it.
    bool statusKnown = true;
};

/// One person of the pedigree ("pedigree.ped", one line each).
struct PedigreeMember {
    /// The member's name in every file and message: FAMILY_ID when a PLINK
    /// pedigree repeats ids across families (state/pedigree_file.h).
    std::string id;
    std::string family;    ///< PLINK's family column; empty in the plain layout
    std::string familyId;  ///< the file's own id when `id` is FAMILY_ID; else empty
    std::string fatherId;
    std::string motherId;
    int sex = 0;               ///< stored, never used
    int affection = 0;         ///< 0 diseased, 1 healthy (other values: see the simulation)
    bool affectionKnown = true; ///< false: unknown in the file, simulated as healthy (affection 1)
    int unknownCode = 0;        ///< the file's code of an unknown phenotype (PLINK's 0 or -9)
    long line = 0;              ///< line in the pedigree file (0: not read from one)
    int diseaseHaplotype = -1; ///< -1 none, 0 haplotype1, 1 haplotype2, 2 both
    Haplotype haplotype1;      ///< paternal copy
    Haplotype haplotype2;      ///< maternal copy
    GenotypeRecord genotype;
    bool haplotypesReady = false;
    bool genotypeReady = false;
};

/// A run of SNP indices [start, end): `end` is one past the last SNP.
struct Segment {
    int start = 0;
    int end = 0;
    int length() const { return end - start; }
    friend bool operator==(const Segment&, const Segment&) = default;
};

/// The disease model: how likely a carrier of the disease allele and a
/// non-carrier are to be affected, and how many affected individuals
/// detection may leave unexplained (phenocopies, errors).
struct DiseaseModel {
    double penetrance = 1.0;     ///< P(affected | carrier), 0..1
    double phenocopy = 0.0;      ///< P(affected | non-carrier), 0..1
    int maxMissingAffected = 0;  ///< affected records a candidate may leave unexplained
    /// Full penetrance, no phenocopies, every affected explained.
    bool classic() const { return carriersFollowStatuses() && maxMissingAffected == 0; }
    /// Full penetrance and no phenocopies: the carriers follow from the
    /// statuses without a draw. Only the simulation's half of the model
    /// decides this: maxMissingAffected is detection's, and a detection
    /// option must never change which draws the simulation takes (a seed's
    /// family is the same whatever is asked of detection).
    bool carriersFollowStatuses() const { return penetrance == 1.0 && phenocopy == 0.0; }
    /// Whether an unaffected record can rule a candidate out: only when no
    /// carrier can be unaffected.
    bool unaffectedVeto() const { return penetrance == 1.0; }
};

class CarrierSampler;

/// Values of the "parameter settings" dialog.
struct ComputeParameters {
    int peopleCount = 50;
    int inputCount = 10;
    int diseasePosition = 100000;  ///< SNP index of the disease locus
    int delta = 10;                ///< tolerance in percent of a window
    int step = 500;                ///< edited and kept; no computation reads it
    int window = 500;              ///< SNPs per window of the first detection pass (merge 3x, steps /2 and /5)
    /// The window as the user gave it ("0.5cM" or "500"); empty when never
    /// given, so reports can show what was asked beside the SNPs it became.
    std::string windowAsTyped;
};

/// Values of the "Zoom in a gap" dialog and of the two-click selections.
struct ZoomParameters {
    int gapStart = 0;
    int gapEnd = 0;
    int segmentStart = 0;
    int segmentEnd = 0;
    int pickCount = 0;
    int step = 125;       ///< detection window of the gap match
    double d = 7.0;       ///< detection tolerance of the gap match
    int shiftUnit = 10;
    int times = 1;
    int rightPickCount = 0;
};

/// The content display's range, picked by two right-clicks in the zoom dialog.
struct ContentRange {
    int rangeStart = 0;
    int rangeEnd = 0;
};

/// How meiosis places its crossovers.
enum class CrossoverModel : std::uint8_t {
    /// One 15-bit draw per SNP interval against its recombinationProbabilities
    /// element. Every interval, however short, starts a point event with
    /// probability at least 1/32768, so the crossover count grows with the
    /// number of markers; kept to repeat earlier runs exactly.
    Interval,
    /// Point events along the genetic map, drawn as exponential gaps in cM:
    /// the same count whatever the marker density.
    Map,
};

/// The simulation's model of meiosis, and of the genotyping that shows the
/// genotyped members' calls.
struct MeiosisSettings {
    CrossoverModel model = CrossoverModel::Interval;
    /// The counting model's M: every (M+1)-th point event becomes a
    /// chiasma, the point events coming at 0.02 (M+1) per cM so that a
    /// transmitted haplotype carries one crossover per Morgan. 0: no
    /// interference (Poisson crossovers). The interval model has M = 4.
    int interference = 4;
    /// Whether meiosis appends the crossovers of what it transmits to
    /// AnalysisState::crossovers.
    bool recordCrossovers = false;
    /// Per call of a genotyped member: the chance that genotyping shows
    /// another genotype of the SNP's two alleles, and that it shows none
    /// (simulation/call_errors.h). Both 0: the calls are the haplotypes'.
    double errorRate = 0;
    double missingRate = 0;
    bool callErrors() const { return errorRate > 0 || missingRate > 0; }
    /// The interference the meioses are drawn with: the interval model's is
    /// always 4.
    int interferenceInForce() const { return model == CrossoverModel::Map ? interference : 4; }
};

/// The crossover model as the options and every output name it: "map" or
/// "interval".
inline const char* crossoverModelName(CrossoverModel model) {
    return model == CrossoverModel::Map ? "map" : "interval";
}

/// One call that genotyping changed: what member shows at SNP `snp` instead
/// of its haplotypes' genotype (kMissingGenotype for a missing call).
struct CallChange {
    std::size_t snp = 0;
    Genotype shown;
};

/// One crossover on a transmitted haplotype, between SNP `interval` and
/// SNP interval + 1.
struct CrossoverRecord {
    std::size_t child = 0;   ///< member index of the child
    std::size_t parent = 0;  ///< member index of the parent
    bool maternal = false;   ///< the child's haplotype2 (from its mother)
    std::size_t interval = 0;
    double cM = 0;           ///< on the map the meiosis used
};

/// One member's calls walked in SNP order: at(i) is the genotype
/// genotyping shows at SNP i when it changed the call, else null. SNPs must
/// be asked in ascending order.
class ShownCalls {
public:
    ShownCalls() = default;
    explicit ShownCalls(const std::vector<CallChange>* changes) : changes_(changes) {}
    /// Member j's changes in `all` (AnalysisState::callChanges).
    ShownCalls(const std::vector<std::vector<CallChange>>& all, std::size_t j)
        : changes_(j < all.size() ? &all[j] : nullptr) {}
    const Genotype* at(std::size_t snp) {
        if (!changes_) return nullptr;
        while (next_ < changes_->size() && (*changes_)[next_].snp < snp) ++next_;
        return next_ < changes_->size() && (*changes_)[next_].snp == snp ? &(*changes_)[next_].shown : nullptr;
    }

private:
    const std::vector<CallChange>* changes_ = nullptr;
    std::size_t next_ = 0;
};

inline constexpr int kFounderCount = 10;
/// The founder (member index) whose first haplotype the compute run marks
/// disease-carrying.
inline constexpr int kDiseasedFounder = 2;
/// Where every compute run's diseased region starts from before meiosis
/// narrows it: [0, kInitialDiseasedEnd], or [0, SNP count] for a disease
/// position at or past kInitialDiseasedEnd.
inline constexpr int kInitialDiseasedEnd = 110000;

struct AnalysisState {
    // Pedigree and marker panel, filled at start-up.
    std::vector<PedigreeMember> members;
    std::vector<std::string> rsIds;
    std::vector<int> snpPositions;                   ///< base pairs; its length is the SNP count
    std::vector<double> geneticPositions;            ///< centimorgans, one per SNP
    std::vector<double> recombinationProbabilities;  ///< element i: interval SNP i .. i+1
    /// Sex-specific maps (cM per SNP, like geneticPositions): a father's
    /// meiosis on the male one, a mother's on the female one. Both empty
    /// when the map is sex-averaged.
    std::vector<double> maleGeneticPositions;
    std::vector<double> femaleGeneticPositions;
    /// Whether the meioses are drawn on the sex-specific maps: the map model
    /// with both maps loaded (the interval model reads the averaged map).
    bool sexSpecificMapsInUse() const {
        return meiosisSettings.model == CrossoverModel::Map && !maleGeneticPositions.empty();
    }
    /// Random::drawLimits(recombinationProbabilities), set only while a
    /// family is simulated (every meiosis of it compares its draws with them).
    std::vector<std::int16_t> crossoverDrawLimits;
    /// The chromosome's name for genomic coordinates (BED, VCF, summary);
    /// empty when no input names it. Use chromosomeName().
    std::string chromosome;

    // Filled by every compute run.
    std::vector<Haplotype> referencePanel;
    /// When `haplotypes` is set, the run's reference panel is its haplotypes
    /// `rows`, in order, and referencePanel is empty: the replicates of a
    /// power study read one panel where it lies, each leaving out its own
    /// founders' columns, instead of copying the rest for every run.
    /// Detection reads either through PanelRows.
    struct SharedPanel {
        const std::vector<Haplotype>* haplotypes = nullptr;
        std::vector<int> rows;
    } sharedReferencePanel;
    std::vector<GenotypeRecord> genotypedIndividuals;
    std::vector<int> sharedAlleleCodes;  ///< 0, 1, 2 or -1 per SNP index

    std::vector<Segment> segments;          ///< the last compute run's segments
    std::vector<Segment> mergedSegments;    ///< after the run's merge stage, plus every gap-match find
    std::vector<Segment> gapMatchSegments;  ///< every gap-match find since start
    std::vector<Segment> zoomSegments;      ///< mergedSegments clipped to the selected gap
    std::vector<int> zoomDiseasedRange;     ///< empty, or first and last SNP index

    /// Member indices of the founders (members without parents), ascending;
    /// founder j takes panel individual founderIndices[j]'s haplotypes.
    /// Members 0..9 until a pedigree is loaded.
    std::vector<std::size_t> founderMembers;
    /// The founder whose haplotype1 carries the disease allele.
    std::size_t carrierMember = kDiseasedFounder;
    DiseaseModel diseaseModel;
    /// The carriers are drawn given every status (simulation/carriers.h):
    /// the model is not classic, or some status is unknown. Otherwise each
    /// child's carriers follow from the affection codes as they always have.
    bool carriersDrawn = false;
    /// The exact carrier distribution of this family and model, built once at
    /// start-up when carriersDrawn (shared by the replicates' copies).
    std::shared_ptr<const CarrierSampler> carrierSampler;
    /// The last drawn carriers: a CarrierState per member.
    std::vector<int> carrierStates;
    /// Panel individuals drawn as the founders, ascending, one per founder.
    std::vector<int> founderIndices;
    /// The founders' sample names from haplotype.phased's header ("NA18500"
    /// for columns NA18500_A NA18500_B), in founderIndices order; empty where
    /// the header names no such column.
    std::vector<std::string> founderSamples;
    /// Member indices of the genotyped individuals, in the order of
    /// children.ped; empty: the last runInputCount members.
    std::vector<std::size_t> inputMembers;
    /// The pedigree file as messages name it (empty until one is loaded).
    std::string pedigreeName;

    int runPeopleCount = 50;
    int runInputCount = 10;
    int runDiseasePosition = 100000;
    double runDelta = 10.0;
    int runWindow = 500;  ///< the first detection pass's window of the last compute run

    MeiosisSettings meiosisSettings;
    /// With meiosisSettings.recordCrossovers: every crossover of the last
    /// family simulated, in the order of the meioses.
    std::vector<CrossoverRecord> crossovers;
    /// The calls genotyping changed in the last family simulated, per member
    /// index, in SNP order (drawCallErrors); empty without error rates.
    std::vector<std::vector<CallChange>> callChanges;

    int diseasedStart = 0;  ///< inclusive
    int diseasedEnd = kInitialDiseasedEnd;  ///< inclusive
    /// False when the genotypes are a real family's (varnock detect): there
    /// is no true region, and the result files carry no evaluation against one.
    bool diseasedRegionKnown = true;

    ComputeParameters computeParameters;
    ZoomParameters zoomParameters;
    ContentRange contentRange;

    /// The process-wide generator; every draw of the system goes through it.
    Random random;

    /// Doubts about the input that do not stop the work (the command line
    /// prints them on standard error after each command, then clears them).
    std::vector<std::string> warnings;

    /// Where the drivers print the system's own standard-output lines (the
    /// notes the simulation hands back, stage lines). Tests point it at a
    /// string stream.
    std::ostream* console;

    AnalysisState();

    std::size_t snpCount() const { return snpPositions.size(); }
    /// `chromosome`, or "unknown" when no input names it (a BED or VCF line
    /// needs a name).
    std::string chromosomeName() const { return chromosome.empty() ? "unknown" : chromosome; }

    /// Bounded member access: throws std::out_of_range for i >= members.size().
    PedigreeMember& memberAt(std::size_t i);
    const PedigreeMember& memberAt(std::size_t i) const;
};

}  // namespace varnock

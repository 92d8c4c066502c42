// A real family's genotypes for detection: the family's VCF/BCF and the
// reference haplotype panel (the HapMap phased layout or a phased VCF/BCF),
// brought onto one marker list (who is affected comes from the pedigree,
// state/pedigree_file.h). A family VCF is matched
// to the panel by position and alleles, so it may come from another caller,
// on the other strand, with REF and ALT the other way round.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "state/analysis_state.h"

namespace varnock::prepare {

/// A missing call is stored as the simulation stores its own missing calls
/// (kMissingAllele in both places), and detection reads both alike.
using varnock::kMissingAllele;

/// Why a family VCF record, or a panel SNP, is not among the markers.
enum class MarkerDrop : int {
    OtherChromosome,   ///< the record lies on another chromosome than the family's first record
    NotSnp,            ///< an allele longer than one base (indel) or symbolic
    MultiAllelic,      ///< more than one ALT allele
    AbsentFromPanel,   ///< no panel SNP at the record's position
    AllelesDiffer,     ///< neither the alleles nor their complements fit the panel's letters
    DuplicatePosition, ///< the panel SNP was already matched by an earlier record
    NotInFamily,       ///< a panel SNP that no family record matched
    Count
};
inline constexpr int kMarkerDrops = static_cast<int>(MarkerDrop::Count);
const char* markerDropName(MarkerDrop reason);

/// How one family record's letters map onto the panel's.
struct AlleleMatch {
    bool matched = false;
    MarkerDrop reason = MarkerDrop::AllelesDiffer;  ///< when not matched
    bool flipped = false;  ///< the record is on the other strand: its letters are complemented
};

/// Matches a record's alleles (REF first; "." for a monomorphic record's ALT
/// is left out by the caller) to the letters the panel carries at that SNP.
/// Letters are matched as letters, so which one is REF does not matter (a
/// record with REF and ALT swapped fits as well). The record fits when
/// its letters together with the panel's make at most two; failing that,
/// when its complemented letters do (a strand flip). A record that fits
/// either way (A/T, C/G, or one letter shared) is taken as it is.
AlleleMatch matchAlleles(std::span<const std::string> alleles, std::string_view panelLetters);

/// The reference panel as read: one row of letters per SNP.
struct ReferencePanel {
    std::string source;
    /// The panel's chromosome when it says so: a VCF/BCF panel's, or the
    /// first word of chromosome.txt beside a panel in the HapMap layout (as
    /// varnock prepare writes it); empty otherwise.
    std::string chromosome;
    std::vector<std::string> rsIds;
    std::vector<int> positions;
    std::vector<std::string> columns;   ///< haplotype column names, SAMPLE_A SAMPLE_B per individual
    std::vector<std::vector<char>> rows;  ///< per SNP, one letter per column
};

/// Reads a panel in the HapMap phased layout or, told by its name (.vcf,
/// .vcf.gz, .bcf), a phased VCF/BCF. Throws InputError on refused input.
ReferencePanel readReferencePanelFile(const std::string& path);

/// Removes the named individuals' column pairs (SAMPLE_A, SAMPLE_B; or a
/// bare column SAMPLE). Throws Error naming a sample the panel lacks.
/// Returns the number of columns removed.
int dropPanelSamples(ReferencePanel& panel, const std::vector<std::string>& samples);

/// What matching left: the markers (panel SNPs, in panel order, that a family
/// record matched), the panel on them and every family sample's genotypes.
struct FamilyMarkers {
    std::string chromosome;  ///< of the family's first record
    std::vector<std::string> rsIds;
    std::vector<int> positions;
    std::vector<Haplotype> panel;  ///< named by their columns
    std::vector<std::string> samples;
    std::vector<std::vector<Genotype>> genotypes;  ///< per sample, per marker; letters in allele order
    long long records = 0;                         ///< family records read
    std::array<long long, kMarkerDrops> dropped{};
    long long flipped = 0;
    long long missingCalls = 0;  ///< calls of any sample that are missing or not diploid
};

/// Reads the family VCF/BCF at `path` and matches it to `panel`: the
/// records of `chromosome` ('chr20' and '20' alike) when one is named, else
/// those of the chromosome of the first record.
FamilyMarkers matchFamily(const std::string& path, const ReferencePanel& panel, const std::string& chromosome = {});

/// "markers: K of N family records matched ...; dropped: ..." for standard error.
std::string describe(const FamilyMarkers& markers);

}  // namespace varnock::prepare

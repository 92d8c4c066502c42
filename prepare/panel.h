// Conversion of a phased panel (VCF/BCF, or a haps/sample pair) into the
// HapMap phased layout varnock reads: a header naming two haplotype columns
// per sample, then "id position allele allele ..." per SNP.
#pragma once

#include <array>
#include <climits>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace varnock::prepare {

/// Why a record was left out of the panel, in the order the checks run.
enum class Drop : int {
    OtherChromosome,
    OutsideRegion,
    MultiAllelic,
    Monomorphic,
    Indel,
    NotAcgt,
    NotDiploid,
    Missing,
    Unphased,
    AlleleIndex,  // a call names an allele the record does not have ("2|0" on A/G)
    DuplicatePosition,
    Count
};
inline constexpr int kDropReasons = static_cast<int>(Drop::Count);
const char* dropName(Drop reason);

/// varnock draws its ten founders from the first 170 panel individuals.
inline constexpr int kMinimumSamples = 170;

struct SampleChoice {
    std::vector<std::string> names;  // these samples, in this order
    int first = 0;                   // else the first N of the file; 0: all
};

struct PanelOptions {
    std::string vcf;     // VCF or BCF, plain or compressed; "-" reads standard input
    std::string haps;    // or a haps file ...
    std::string sample;  // ... with its sample file
    SampleChoice samples;
    std::string chromosome;  // empty: the chromosome of the first record
    long long from = 0;      // region, inclusive, in base pairs
    long long to = LLONG_MAX;
    /// varnock's need; only the converter's fuzz target lowers it, so that
    /// small inputs reach the records.
    int minimumSamples = kMinimumSamples;
};

/// The chromosomes a VCF/BCF has records on, in the order they first
/// appear. Throws InputError for a file that cannot be read.
std::vector<std::string> vcfChromosomes(const std::string& path);

struct PanelSummary {
    std::string source;
    std::string chromosome;
    std::string recordChromosome;  // as the first record on it spells it ("chr20" for --chrom 20)
    int samples = 0;
    long long records = 0;
    long long kept = 0;
    std::array<long long, kDropReasons> dropped{};
    std::vector<int> positions;  // of the kept SNPs, strictly increasing
};

using LineSink = std::function<void(std::string_view line)>;

/// Streams the panel through `write` (header first, then one line per kept
/// SNP, each without its line feed). Throws InputError on refused input.
PanelSummary convertPanel(const PanelOptions& options, const LineSink& write);

/// "kept K of N records; dropped: ..." for standard error. Every reason is
/// listed, but a malformed allele index only when some record had one.
std::string describe(const PanelSummary& summary);

/// Reads a sample list file: one name per line (the first word of the line);
/// blank lines and lines starting with '#' are skipped.
std::vector<std::string> readSampleList(const std::string& path);

}  // namespace varnock::prepare

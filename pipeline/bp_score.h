// Base-pair precision and recall of one set of genomic intervals against
// another: how `varnock score` rates any detector's BED output against a
// truth BED, on the same terms for every tool.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace varnock {

/// One BED interval: 0-based, half open [start, end) on `chromosome`.
struct BedInterval {
    std::string chromosome;
    long long start = 0;
    long long end = 0;
};

/// What the truth and the found intervals cover, in base pairs, after the
/// overlaps within each set are merged, and how much of that they share.
/// precision = overlap / found and recall = overlap / truth; each is empty
/// (NA) when its denominator is 0, so that "nothing found" never passes for a
/// measured 0.
struct BpScore {
    long long truthBp = 0;
    long long foundBp = 0;
    long long overlapBp = 0;
    std::optional<double> precision;
    std::optional<double> recall;
};

/// Compares chromosome by chromosome; "chr20" and "20" name the same
/// chromosome, since tools disagree about the prefix.
BpScore scoreIntervals(std::vector<BedInterval> truth, std::vector<BedInterval> found);

/// An interval in another unit: SNP indices [first_snp, end_snp) or map
/// positions [start_cM, end_cM] of varnock's own BED lines.
struct UnitInterval {
    std::string chromosome;
    double start = 0;
    double end = 0;
};

/// What scoreIntervals gives, in that unit.
struct UnitTotals {
    double truth = 0, found = 0, overlap = 0;
    std::optional<double> precision;
    std::optional<double> recall;
};

UnitTotals scoreUnitIntervals(std::vector<UnitInterval> truth, std::vector<UnitInterval> found);

/// A BED file's intervals in base pairs and, when every interval line
/// carries varnock's columns 5 to 8 (first_snp end_snp start_cM end_cM),
/// in SNPs and cM too.
struct BedContents {
    std::vector<BedInterval> bp;
    std::optional<std::vector<UnitInterval>> snps, cM;
};
BedContents readBedContents(const std::string& path);

/// The chromosomes (without "chr") the truth names that the found intervals
/// do not, and the other way round. Throws Error naming both files' names
/// when both have intervals and share no chromosome: such a score would be a
/// silent 0.
struct ChromosomeMismatch {
    std::vector<std::string> onlyTruth, onlyFound;
};
ChromosomeMismatch compareChromosomes(const std::vector<BedInterval>& truth, const std::vector<BedInterval>& found,
                                      const std::string& truthName, const std::string& foundName);

/// Reads the first three columns of every line of a BED file (plain or
/// gzipped); blank lines and "#", "track" and "browser" lines are skipped.
/// Refuses, naming the file and line, a line with fewer than three columns,
/// a start or end that is not a non-negative integer, or an end before its
/// start.
std::vector<BedInterval> readBedIntervals(const std::string& path);

}  // namespace varnock

// The families of a several-family study: a table with a header line and one
// family per line, naming the family's genotypes (a VCF), its pedigree and
// its genotyped members with their statuses (children.ped).
#pragma once

#include <string>
#include <vector>

namespace varnock {

/// One family of the table. Its name is its VCF's base name without the
/// extensions a VCF has (".vcf.gz", ".vcf.bgz", ".vcf", ".bcf") and without a
/// "{chrom}" placeholder; it names the family's results directory.
struct FamilyEntry {
    std::string name;
    std::string vcf;       ///< as the table gives it, made relative to the table's directory
    std::string pedigree;  ///< likewise
    std::string children;  ///< likewise; empty for "." or an empty cell: every VCF sample the pedigree names
    long line = 0;         ///< in the table
};

/// The name a family's VCF gives it (see FamilyEntry).
std::string familyName(const std::string& vcf);

/// Reads the families table `path`: tab-separated, the header naming the
/// columns vcf, pedigree and children (in any order; others are refused),
/// then one family per line; blank lines and lines starting with '#' are
/// skipped. Throws InputError naming the file and line for a missing column,
/// a line with another number of fields, an empty vcf or pedigree, a name
/// that is no directory name, two families of one name, or fewer than two
/// families.
std::vector<FamilyEntry> readFamiliesFile(const std::string& path);

}  // namespace varnock

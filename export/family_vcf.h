// The simulated family as files other genetics tools read: a phased,
// bgzipped VCF with its tabix index, and a PLINK FAM file of the pedigree.
// With them any IBD detector can run on exactly the family varnock simulated,
// and its output can be scored against varnock's truth.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "state/analysis_state.h"
#include "state/result_set.h"

namespace varnock {

/// The alleles of SNP `snp` as the VCF gives them: REF first, then the ALT
/// alleles. They are the distinct letters the members carry there (the
/// founders' panel letters and what meiosis passed on), in allele order
/// (alleleRank, as genotype.txt orders a genotype's letters): REF is the
/// first, not the genome's reference base, which varnock does not know. The
/// same rule gives the same REF in every run as long as both letters occur.
/// One letter alone is a monomorphic SNP (ALT "."). Throws Error when a
/// letter is not a base (A, C, G, T or N), since a VCF cannot carry it.
std::vector<char> snpAlleles(const AnalysisState& state, std::size_t snp);

/// FILE.fam for FILE.vcf.gz.
std::string famPathFor(const std::string& vcfPath);

/// Refuses, before a run, what would stop exportFamily() after it and that
/// the result set's own check does not see: a chromosome name a VCF contig
/// cannot have. Throws Error.
void checkExport(const AnalysisState& state);

/// Writes every member of the store (a compute run's pedigree, sample names
/// = member ids) to `vcfPath`, which must end in ".vcf.gz": one record per
/// SNP on state.chromosomeName() at its panel position, ID its rsID, GT
/// phased haplotype1|haplotype2 (paternal|maternal), except the calls
/// genotyping changed in the genotyped members (callChanges): "./." for a
/// missing call, an unphased "a/b" for an erroneous one. Beside it the index
/// (vcfPath + ".tbi") and the pedigree (famPathFor): family id = the file's
/// stem, then id, father, mother, sex (1 or 2, else 0), phenotype (2
/// affected = affection 0, 1 unaffected = affection 1; an unknown phenotype
/// keeps the pedigree's code, 0 or -9).
/// Throws Error when a member was never simulated over the whole panel and
/// OutputError when a file cannot be written; nothing is left under the
/// files' names then.
/// The three are members of `set` (declared by declareExport), switched
/// with the rest of the run's results by the caller.
void exportFamily(const AnalysisState& state, const std::string& vcfPath, ResultSet& set);

/// Declares the export's three files (the VCF, its index, the FAM) as
/// outputs of `set`.
void declareExport(ResultSet& set, const std::string& vcfPath);

/// The same for a family simulated over several chromosomes, one at a time:
/// one VCF with a contig per chromosome (in `contigs`' order), its index and
/// the FAM. Samples are the members of `family`; append() adds one
/// chromosome's store (the same members, simulated), finish() puts the
/// files in place. Destroyed unfinished, it leaves nothing under the names.
class FamilyVcfWriter {
public:
    FamilyVcfWriter(std::string vcfPath, const std::vector<std::string>& contigs, const AnalysisState& family,
                    ResultSet& set);
    ~FamilyVcfWriter();
    void append(const AnalysisState& chromosome);
    void finish(const AnalysisState& family);

private:
    struct Files;
    std::string path_;
    ResultSet& set_;
    std::unique_ptr<Files> files_;
};

}  // namespace varnock

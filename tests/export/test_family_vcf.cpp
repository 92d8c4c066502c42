// --export-vcf: the simulated family as a phased VCF that htslib reads back
// with every member's haplotypes as test_of_meiosis.txt gives them (and so the
// genotyped members' calls as genotype.txt gives them), its index, the FAM
// file, the REF/ALT rule, and the refusals; genotyping errors and missing
// calls at their rates in both files.
#include <gtest/gtest.h>

#include <cctype>
#include <htslib/hts.h>
#include <htslib/vcf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>

#include "export/family_vcf.h"
#include "state/errors.h"
#include "state/text_io.h"
#include "tests/testlib.h"

namespace varnock {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

using Result = test::CommandResult;
constexpr auto run = &test::runCommand;

// Splits text into rows of fields separated by white space. The header stays as row 0 and a blank
// line gives an empty row, so row numbers match line numbers. Runs of blanks count as one
// separator, so an empty column would not hold its place.
std::vector<std::vector<std::string>> table(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> row;
        std::istringstream fields(line);
        for (std::string field; fields >> field;) row.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

/// One VCF record as letters: CHROM, POS, ID and per sample "hap1|hap2".
struct VcfRow {
    // readVcf fills this struct by position in a braced list, so a change in the order of the
    // fields must be made there too.
    std::string chrom, id;
    long long pos;
    // With one-letter alleles a call is three characters, and the tests take its letters from [0]
    // and [2]. Missing calls read "./.", and "?" marks a form that no test expects.
    std::vector<std::string> calls;
};

// rows[i].calls[j] belongs to samples[j], both in the order of the VCF header.
struct Vcf {
    std::vector<std::string> samples;
    std::vector<VcfRow> rows;
};

// Reads the whole file through htslib, so the tests see what another VCF reader would see. The
// checks here are EXPECT, because gtest's ASSERT macros can't be used in a function that returns a
// value. A file that does not open therefore gives an empty Vcf.
Vcf readVcf(const std::string& path) {
    Vcf vcf;
    htsFile* in = hts_open(path.c_str(), "r");
    EXPECT_NE(in, nullptr);
    if (!in) return vcf;
    // Plain gzip would decompress just as well, but a tabix index needs the blocks of bgzf.
    EXPECT_EQ(hts_get_format(in)->compression, bgzf);
    bcf_hdr_t* header = bcf_hdr_read(in);
    for (int s = 0; s < bcf_hdr_nsamples(header); ++s) vcf.samples.push_back(header->samples[s]);
    bcf1_t* record = bcf_init();
    int32_t* gt = nullptr;
    int gtSize = 0;
    // bcf_read returns 0 for a record, -1 at the end and a lower number on an error, so the loop
    // ends on either. Comparing the number of rows with test_of_meiosis.txt shows whether they all
    // came through.
    while (bcf_read(in, header, record) == 0) {
        // htslib decodes a record lazily: d.id and d.allele hold this record's values only after
        // the unpacking.
        bcf_unpack(record, BCF_UN_ALL);
        // htslib counts positions from 0 and the VCF text from 1, so POS 1200 is held as 1199 and
        // the 1 is added back.
        VcfRow row{bcf_hdr_id2name(header, record->rid), record->d.id, record->pos + 1, {}};
        // htslib allocates gt on the first record and enlarges it when needed, with gtSize as its
        // capacity. The return value counts alleles: two per sample means all are diploid in the
        // layout, so sample s owns entries 2s and 2s + 1.
        EXPECT_EQ(bcf_get_genotypes(header, record, &gt, &gtSize), 2 * bcf_hdr_nsamples(header));
        for (int s = 0; s < bcf_hdr_nsamples(header); ++s) {
            const int32_t a = gt[2 * s], b = gt[2 * s + 1];
            if (bcf_gt_is_missing(a) || bcf_gt_is_missing(b)) {
                // The phase bit sits on the second allele, as it describes the separator before
                // it. Only a call with both alleles missing and unphased becomes "./."; a
                // half-missing or phased one becomes "?" and fails the comparison with any
                // expected call.
                row.calls.push_back(bcf_gt_is_missing(a) && bcf_gt_is_missing(b) && !bcf_gt_is_phased(b) ? "./." : "?");
                continue;
            }
            // The genotype holds indexes into the allele list, where 0 is REF. With REF A and ALT
            // G, the call 1|0 becomes "G|A".
            row.calls.push_back(std::string(record->d.allele[bcf_gt_allele(a)]) + (bcf_gt_is_phased(b) ? "|" : "/") +
                                record->d.allele[bcf_gt_allele(b)]);
        }
        vcf.rows.push_back(std::move(row));
    }
    // The buffer came from htslib's C allocation, so it is released with free and not with delete.
    std::free(gt);
    bcf_destroy(record);
    bcf_hdr_destroy(header);
    hts_close(in);
    return vcf;
}

// The files of a single run are checked against each other and against the input pedigree, so no
// expected haplotypes are stored here and the test does not depend on what seed 9 draws.
TEST(ExportVcf, EveryMembersHaplotypesAsTheRunWroteThem) {
    TempDir dir;
    test::copyGoldenData(dir);
    const Result r = run({"--quiet", "--seed", "9", "--export-vcf", "family.vcf.gz", "compute", "--position", "1200"});
    ASSERT_EQ(r.status, 0) << r.err;

    // The name is relative while dir.read looks in the temporary directory, so this relies on that
    // directory being the current one.
    const Vcf vcf = readVcf("family.vcf.gz");
    const auto meiosis = table(dir.read("test_of_meiosis.txt"));
    const auto genotypes = table(dir.read("genotype.txt"));
    const auto pedigree = table(dir.read("pedigree.ped"));
    ASSERT_EQ(vcf.samples.size(), pedigree.size());
    for (std::size_t j = 0; j < pedigree.size(); ++j) EXPECT_EQ(vcf.samples[j], pedigree[j][0]);
    // The extra row is the header of test_of_meiosis.txt. The check is an ASSERT because the loop
    // below reads meiosis[i + 1] for each VCF row.
    ASSERT_EQ(vcf.rows.size() + 1, meiosis.size());
    // genotype.txt's columns are the last members.
    const std::size_t firstGenotyped = vcf.samples.size() - (genotypes[0].size() - 2);
    for (std::size_t i = 0; i < vcf.rows.size(); ++i) {
        const VcfRow& row = vcf.rows[i];
        SCOPED_TRACE(row.id);
        // Fields 0 and 1 are the SNP's id and position, then come two fields per member: member 2
        // has its origins in m[6] and its letters in m[7].
        const auto& m = meiosis[i + 1];
        EXPECT_EQ(row.chrom, "unknown");
        EXPECT_EQ(row.id, m[0]);
        EXPECT_EQ(std::to_string(row.pos), m[1]);
        for (std::size_t j = 0; j < row.calls.size(); ++j) {
            // test_of_meiosis.txt: "<origins> <hap1 letter><hap2 letter>" per member.
            const std::string& letters = m[3 + 2 * j];
            // The order of the two letters is kept, so "GA" must appear as "G|A"; a swap of the
            // haplotypes fails here even though the genotype would be the same.
            const std::string phased{letters[0], '|', letters[1]};
            ASSERT_EQ(row.calls[j], phased) << vcf.samples[j];
            if (j >= firstGenotyped) {
                // genotype.txt has no phase and writes the two letters in allele order, so both
                // "A|G" and "G|A" are compared as "AG".
                auto [lo, hi] = allelesInOrder(row.calls[j][0], row.calls[j][2]);
                ASSERT_EQ(std::string({lo, hi}), genotypes[i + 1][2 + j - firstGenotyped]) << vcf.samples[j];
            }
        }
    }

    // The tabix index beside it loads.
    htsFile* in = hts_open("family.vcf.gz", "r");
    bcf_hdr_t* header = bcf_hdr_read(in);
    // The index is asked for by its full name, so the test also fixes the .tbi file's name.
    hts_idx_t* index = bcf_index_load2("family.vcf.gz", "family.vcf.gz.tbi");
    ASSERT_NE(index, nullptr);
    hts_idx_destroy(index);
    bcf_hdr_destroy(header);
    hts_close(in);

    const auto fam = table(dir.read("family.fam"));
    ASSERT_EQ(fam.size(), pedigree.size());
    for (std::size_t j = 0; j < fam.size(); ++j) {
        const auto& p = pedigree[j];
        // The pedigree's codes differ from those of a FAM file: 0 (affected) becomes 2, 1
        // (unaffected) stays 1, and anything else becomes 0, which is unknown.
        const std::string phenotype = p[4] == "0" ? "2" : p[4] == "1" ? "1" : "0";
        EXPECT_EQ(fam[j], (std::vector<std::string>{"family", p[0], p[1], p[2], p[3], phenotype}));
    }
}

TEST(ExportVcf, GenotypingErrorsAndMissingCallsAtTheirRates) {
    // genotype.txt against the haplotypes of test_of_meiosis.txt: the share
    // of missing calls is M, the share of changed calls E among the calls
    // that have another genotype to become (heterozygotes, and homozygotes
    // where the family carries a second letter), each within four binomial
    // standard errors; the VCF shows the same calls; the meioses are those
    // of the run without rates.
    constexpr double E = 0.05, M = 0.1;
    TempDir dir;
    test::copyGoldenData(dir);
    // This run without rates supplies the true haplotypes that the second run's calls are measured
    // against.
    Result r = run({"--quiet", "--seed", "9", "compute", "--position", "1200"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string meiosisText = dir.read("test_of_meiosis.txt");
    r = run({"--quiet", "--seed", "9", "--error-rate", std::to_string(E), "--missing-rate", std::to_string(M),
             "--export-vcf", "family.vcf.gz", "compute", "--position", "1200"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The draws for errors and missing calls must not shift those of the meioses. If they did,
    // meiosisText would not be the truth for the files read below.
    ASSERT_EQ(dir.read("test_of_meiosis.txt"), meiosisText);

    const Vcf vcf = readVcf("family.vcf.gz");
    const auto meiosis = table(meiosisText);
    const auto genotypes = table(dir.read("genotype.txt"));
    const std::size_t members = vcf.samples.size();
    // Two columns of genotype.txt come before the members. With 10 samples and a header of 8
    // fields, 10 - (8 - 2) = 4, so members 4 to 9 are the genotyped ones.
    const std::size_t firstGenotyped = members - (genotypes[0].size() - 2);
    long long calls = 0, missing = 0, eligible = 0, changed = 0;
    for (std::size_t i = 0; i < vcf.rows.size(); ++i) {
        const auto& m = meiosis[i + 1];
        std::set<char> family;
        // The letters are gathered from all members, genotyped or not, since an error may bring in
        // a letter that only an ungenotyped member carries.
        for (std::size_t j = 0; j < members; ++j) family.insert(m[3 + 2 * j].begin(), m[3 + 2 * j].end());
        for (std::size_t j = firstGenotyped; j < members; ++j) {
            const std::string& letters = m[3 + 2 * j];
            const auto [lo, hi] = allelesInOrder(letters[0], letters[1]);
            const std::string truth{lo, hi}, shown = genotypes[i + 1][2 + j - firstGenotyped];
            const std::string& call = vcf.rows[i].calls[j];
            ++calls;
            if (shown == "..") {
                ++missing;
                ASSERT_EQ(call, "./.") << vcf.rows[i].id;
                // Missing calls leave before eligible is counted, which is why the error rate
                // below is taken among the remaining calls.
                continue;
            }
            // AG can always become AA or GG. AA can change only if another letter, say G, occurs
            // in the family at this SNP; where all carry A there is nothing to change to.
            const bool canChange = lo != hi || family.size() > 1;
            eligible += canChange ? 1 : 0;
            if (shown == truth) {
                // An untouched call keeps the phase of the haplotypes, so it is compared with the
                // letters in their own order and not with the sorted truth.
                ASSERT_EQ(call, std::string({letters[0], '|', letters[1]})) << vcf.rows[i].id;
                continue;
            }
            ++changed;
            ASSERT_TRUE(canChange);
            // A changed call no longer matches the haplotypes, so it has no phase: it is written
            // with a slash and its letters in the order of genotype.txt.
            ASSERT_EQ(call, std::string({shown[0], '/', shown[1]})) << vcf.rows[i].id;
            ASSERT_TRUE(family.count(shown[0]) && family.count(shown[1])) << shown;
        }
        // Members who are not genotyped get neither errors nor missing calls, so their haplotypes
        // stay as simulated.
        for (std::size_t j = 0; j < firstGenotyped; ++j) {
            ASSERT_EQ(vcf.rows[i].calls[j], std::string({m[3 + 2 * j][0], '|', m[3 + 2 * j][1]}));
        }
    }
    // With 10000 calls the standard error would be sqrt(0.1 * 0.9 / 10000) = 0.003, which allows a
    // share from 0.088 to 0.112.
    const double missingSe = std::sqrt(M * (1 - M) / static_cast<double>(calls));
    EXPECT_NEAR(static_cast<double>(missing) / static_cast<double>(calls), M, 4 * missingSe);
    // Calls that are not missing are erroneous with probability E / (1 - M).
    const double e = E / (1 - M);
    // E is a share of all calls, but the missing tenth is not in this denominator, so the expected
    // share is 0.05 / 0.9, about 0.0556.
    const double changedSe = std::sqrt(e * (1 - e) / static_cast<double>(eligible));
    EXPECT_NEAR(static_cast<double>(changed) / static_cast<double>(eligible), e, 4 * changedSe);
    // With few eligible calls the tolerance above would be so wide that almost any error rate
    // passed.
    EXPECT_GT(eligible, calls / 2);
}

TEST(ExportVcf, RatesOfZeroChangeNoByte) {
    TempDir dir;
    test::copyGoldenData(dir);
    const char* const files[] = {"test_of_meiosis.txt", "genotype.txt", "family.fam"};
    std::vector<std::string> plain;
    Result r = run({"--quiet", "--seed", "4", "--export-vcf", "family.vcf.gz", "compute", "--position", "900"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The second run writes to the same names, so the first run's contents have to be read before
    // it starts.
    for (const char* f : files) plain.push_back(dir.read(f));
    const std::string vcf = dir.read("family.vcf.gz");
    r = run({"--quiet", "--seed", "4", "--error-rate", "0", "--missing-rate", "0", "--export-vcf", "family.vcf.gz",
             "compute", "--position", "900"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (std::size_t f = 0; f < plain.size(); ++f) EXPECT_EQ(dir.read(files[f]), plain[f]) << files[f];
    EXPECT_EQ(dir.read("family.vcf.gz"), vcf);
    // Rates that cannot both hold are refused before anything runs.
    r = run({"--quiet", "--error-rate", "0.6", "--missing-rate", "0.5", "compute"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("add up to more than 1"), std::string::npos) << r.err;
}

TEST(ExportVcf, FamKeepsAPlinkPedigreesCodes) {
    // Unknown phenotypes (0 and -9) stay unknown in the exported FAM, in the
    // pedigree's own code, though they were simulated as unaffected.
    TempDir dir;
    test::copyGoldenData(dir);
    test::copyGoldenFamily(dir);
    const Result r = run({"--quiet", "--seed", "11", "--pedigree", "family.fam", "--export-vcf", "out.vcf.gz",
                          "compute", "--position", "1200", "--window", "200"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto fam = table(dir.read("out.fam"));
    auto pedigree = table(dir.read("family.fam"));
    // The FAM lists the members parents first; compare them by id.
    auto byId = [](auto& rows) { std::sort(rows.begin(), rows.end(), [](auto& a, auto& b) { return a[1] < b[1]; }); };
    byId(fam);
    byId(pedigree);
    ASSERT_EQ(fam.size(), pedigree.size());
    for (std::size_t j = 0; j < fam.size(); ++j) {
        // The family column is left out of the comparison; id, parents, sex and phenotype must
        // agree as text, so -9 and 0 count as different codes.
        EXPECT_EQ(std::vector<std::string>(fam[j].begin() + 1, fam[j].end()),
                  std::vector<std::string>(pedigree[j].begin() + 1, pedigree[j].end()));
    }
    // The search runs on the raw text, as table() would hide the separators. It pins single spaces
    // and a line end straight after the phenotype.
    EXPECT_NE(dir.read("out.fam").find(" s2 0 0 1 -9\n"), std::string::npos);
    EXPECT_NE(dir.read("out.fam").find(" k6 c2 s2 2 0\n"), std::string::npos);
}

TEST(ExportVcf, RefIsTheFirstLetterInAlleleOrder) {
    AnalysisState state;
    state.rsIds = {"rs1", "rs2", "rs3"};
    state.snpPositions = {10, 20, 30};
    // Each string is one member's haplotype over the three SNPs, so the SNPs are read down the
    // columns: G, A, G, A, then A four times, then T, T, C, N. The first member's letters G and T
    // are not the lowest, which tells allele order from the order of the members.
    for (const char* haplotypes : {"GAT", "AAT", "GAC", "AAN"}) {
        PedigreeMember member;
        member.haplotype1 = Haplotype(std::string_view(haplotypes, 3));
        member.haplotype2 = Haplotype(std::string_view(haplotypes, 3));
        state.members.push_back(member);
    }
    EXPECT_EQ(snpAlleles(state, 0), (std::vector<char>{'A', 'G'}));
    EXPECT_EQ(snpAlleles(state, 1), (std::vector<char>{'A'}));  // monomorphic: ALT "."
    EXPECT_EQ(snpAlleles(state, 2), (std::vector<char>{'C', 'N', 'T'}));
    // Only the second haplotype of one member is altered, so the digit is found only if both
    // haplotypes are searched.
    state.members[1].haplotype2.alleles[1] = '1';
    state.members[1].id = "m1";
    // The exception is caught by hand because its text is checked too: it must name the SNP, its
    // index, the letter and the member.
    try {
        snpAlleles(state, 1);
        ADD_FAILURE() << "a digit went into a VCF";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "--export-vcf: SNP rs2 (index 1) has the allele '1' in member 'm1', expected a base "
                               "(A, C, G, T or N) that a VCF can carry");
    }
}

TEST(ExportVcf, RefusedWithoutAComputeRunOrAVcfGzName) {
    TempDir dir;
    test::copyGoldenData(dir);
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--export-vcf", "f.vcf.gz", "merge"}, "no compute command is given"},
        {{"--export-vcf", "f.vcf", "compute"}, "--export-vcf expects a file name ending in .vcf.gz"},
    };
    for (const auto& [args, message] : cases) {
        const Result r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
    EXPECT_FALSE(dir.exists("test_of_meiosis.txt"));  // refused before anything ran
    EXPECT_FALSE(dir.exists("f.vcf.gz"));

    // In the engine's terms: members never simulated are refused, nothing is written.
    AnalysisState state;
    state.rsIds = {"rs1"};
    state.snpPositions = {10};
    // The new members have ids at most and no haplotypes, which is the state before a simulation.
    state.members.resize(2);
    state.members[0].id = "f0";
    ResultSet set(".");
    declareExport(set, "g.vcf.gz");
    EXPECT_THROW(exportFamily(state, "g.vcf.gz", set), Error);
    EXPECT_FALSE(dir.exists("g.vcf.gz"));
    EXPECT_FALSE(dir.exists("g.fam"));
}

/// detect on the golden data after a run exported its family to `vcf`,
/// writing into `out`.
std::vector<std::string> detectArgs(const std::string& vcf, const std::string& out,
                                    const std::string& pedigree = "f.fam") {
    // The ambiguity test below edits this list by searching for "--children" and "children.ped",
    // so the option and its value must stay next to each other.
    return {"detect", "--quiet", "--vcf", vcf, "--reference", "haplotype.phased", "--map", "genetic_map.txt",
            "--pedigree", pedigree, "--children", "children.ped", "--out", out, "merge"};
}

TEST(DetectOnTheExport, ACutShortVcfOrALockedResultsDirectoryIsRefusedWritingNothing) {
    TempDir dir;
    test::copyGoldenData(dir);
    ASSERT_EQ(run({"--quiet", "--seed", "9", "--export-vcf", "f.vcf.gz", "compute", "--position", "1200"}).status, 0);
    // Cut at a block boundary: without the 28-byte end-of-file block every
    // record before it still decompresses, so only that block tells.
    const std::string whole = dir.read("f.vcf.gz");
    dir.write("cut.vcf.gz", whole.substr(0, whole.size() - 28));
    Result r = run(detectArgs("cut.vcf.gz", "d"));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cut.vcf.gz: the bgzipped file ends without its end-of-file block: it was cut short"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(dir.exists("d/linked_region_10f.txt"));

    fs::create_directory("locked");
    {
        // The inner block sets how long the lock lasts: the holder goes at its closing brace, and
        // the same command must then succeed.
        test::LockHolder holder("locked");
        r = run(detectArgs("f.vcf.gz", "locked"));
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("another varnock process (pid " + std::to_string(holder.pid()) +
                             ") is writing results in locked"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(std::distance(fs::directory_iterator("locked"), fs::directory_iterator()), 1);  // the lock's file
    }
    EXPECT_EQ(run(detectArgs("f.vcf.gz", "locked")).status, 0);  // once the holder has gone
}

TEST(DetectOnTheExport, SamplesNamedFamilyIdAsPlinkWritesThemAreTheMembers) {
    // PLINK writes a VCF's samples as FAMILY_ID; detect takes "FAM_k1" for
    // member k1 of family FAM, and finds what it finds with the samples
    // named by id.
    TempDir dir;
    test::copyGoldenData(dir);
    test::copyGoldenFamily(dir);
    ASSERT_EQ(run({"--quiet", "--seed", "11", "--pedigree", "family.fam", "--export-vcf", "f.vcf.gz", "compute",
                   "--position", "1200"})
                  .status,
              0);
    std::string renamed;
    LineReader reader("f.vcf.gz");
    for (std::string_view line; reader.next(line);) {
        std::string text(line);
        if (text.starts_with("#CHROM")) {
            // The offset 7 lands on the tab after FORMAT. Each prefix goes in behind a tab and
            // contains none itself, so the search from tab + 1 finds the next sample: "FORMAT k1
            // k2", with tabs between, becomes "FORMAT FAM_k1 FAM_k2".
            for (std::size_t tab = text.find("\tFORMAT\t") + 7; tab != std::string::npos; tab = text.find('\t', tab + 1)) {
                text.insert(tab + 1, "FAM_");
            }
        }
        renamed += text + "\n";
    }
    dir.write("plink.vcf", renamed);
    // Makes sure the renaming took place; otherwise the two runs would compare the same samples
    // with themselves.
    ASSERT_NE(renamed.find("\tFAM_k1\t"), std::string::npos);
    for (const char* vcf : {"f.vcf.gz", "plink.vcf"}) {
        const Result r = run(detectArgs(vcf, std::string("d-") + vcf, "family.fam"));
        ASSERT_EQ(r.status, 0) << vcf << ": " << r.err;
    }
    EXPECT_EQ(dir.read("d-plink.vcf/linked_region_10f.bed"), dir.read("d-f.vcf.gz/linked_region_10f.bed"));
    // The shared-region detector is detect's default: its regions stand beside the window scan's.
    EXPECT_EQ(dir.read("d-plink.vcf/shared_regions.tsv"), dir.read("d-f.vcf.gz/shared_regions.tsv"));
    // A line starting with 1 shows that a region was found, so the equality above is not that of
    // two empty results.
    EXPECT_NE(dir.read("d-f.vcf.gz/shared_regions.tsv").find("\n1\t"), std::string::npos);

    // A member named "FAM_k2" beside member k2 of family FAM: the sample
    // "FAM_k2" could be either, so it is refused rather than read as one.
    auto renamed1 = [](std::string text) {
        for (std::size_t at = 0; (at = text.find("k1", at)) != std::string::npos;) {
            // Only a whole word counts, so k1 inside k10 is left alone. The cast is needed because
            // isalnum is undefined for negative char values.
            const bool word = (at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]))) &&
                              (at + 2 >= text.size() || !std::isalnum(static_cast<unsigned char>(text[at + 2])));
            if (word) text.replace(at, 2, "FAM_k2");
            // The search resumes after the six characters of "FAM_k2", or after the two of a "k1"
            // that was only part of a longer name.
            at += word ? 6 : 2;
        }
        return text;
    };
    dir.write("amb.fam", renamed1(dir.read("family.fam")));
    dir.write("amb-children.ped", renamed1(dir.read("children.ped")));
    std::string ambiguous;
    LineReader original("f.vcf.gz");
    for (std::string_view line; original.next(line);) {
        // Only the header line names samples, so the records are copied unchanged. The former k1
        // column is now "FAM_k2" and stands beside the real k2.
        ambiguous += (line.starts_with("#CHROM") ? renamed1(std::string(line)) : std::string(line)) + "\n";
    }
    dir.write("amb.vcf", ambiguous);
    // The refusal must not depend on the list of children, so it is tried with the list, renamed
    // to match, and without it.
    for (const bool list : {true, false}) {
        std::vector<std::string> args = detectArgs("amb.vcf", list ? "d-amb" : "d-amb2", "amb.fam");
        if (list) {
            args[std::find(args.begin(), args.end(), "children.ped") - args.begin()] = "amb-children.ped";
        } else {
            const auto at = std::find(args.begin(), args.end(), "--children");
            // The range ends before at + 2, so it removes the option and its value and nothing
            // else.
            args.erase(at, at + 2);
        }
        const Result r = run(args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("amb.vcf: sample 'FAM_k2' could be member 'FAM_k2' of family 'FAM'"), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("or member 'k2' of family 'FAM'"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace varnock

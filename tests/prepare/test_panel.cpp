// The panel converter: rows against the real source files, the filters with
// their counts, sample choice and order, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "fixtures.h"
#include "prepare/text_source.h"
#include "state/errors.h"
#include "tests/testlib.h"

namespace varnock::prepare::test {
namespace {

using varnock::test::TempDir;

/// The rows a correct conversion must give, read straight from a VCF text:
/// single-letter biallelic records, alleles of the `chosen` sample columns.
std::vector<std::string> expectedVcfRows(const std::string& path, const std::vector<int>& chosen) {
    // This reader does its own filtering and allele lookup, so that a mistake in convertPanel does
    // not show up in the expected rows too.
    TextSource in(path);
    std::vector<std::string> rows;
    std::string_view view;
    std::string lastPos;
    while (in.next(view)) {
        if (view.front() == '#') continue;
        const std::vector<std::string> f = fields(std::string(view), '\t');
        // lastPos moves on only when a record is used, so an indel does not take up its position:
        // a single-letter record that follows at the same position is still expected. Of several
        // usable records at one position the first counts.
        if (f[3].size() != 1 || f[4].size() != 1 || f[1] == lastPos) continue;
        lastPos = f[1];
        // A record without an ID is named by chromosome and position, for instance 20:900.
        std::string row = (f[2] == "." ? f[0] + ":" + f[1] : f[2]) + " " + f[1];
        for (int s : chosen) {
            // Nine fixed columns come before the samples. Reading characters 0 and 2 relies on
            // one-digit allele indexes with GT first in the column, which holds for the biallelic
            // phased source used here.
            const std::string& gt = f[9 + s];  // "a|b"
            row += ' ';
            row += gt[0] == '0' ? f[3] : f[4];
            row += ' ';
            row += gt[2] == '0' ? f[3] : f[4];
        }
        rows.push_back(row);
    }
    return rows;
}

void expectRows(const Converted& got, const std::vector<std::string>& expected) {
    // Without this check the loop below could index past the end of got.lines.
    ASSERT_EQ(got.lines.size(), expected.size() + 1);  // + header
    EXPECT_EQ(got.summary.kept, static_cast<long long>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // ASSERT stops at the first wrong row, so one shifted row does not produce a failure for
        // each row after it.
        ASSERT_EQ(got.lines[i + 1], expected[i]) << "row " << i + 1;
    }
}

TEST(RealPanel, VcfRowsAreTheSourceGenotypesForAllOrChosenSamples) {
    const std::string vcf = kShapeitDir + "reference.vcf.gz";
    if (!haveFile(vcf)) GTEST_SKIP() << "shapeit4-example is not installed";

    PanelOptions options;
    options.vcf = vcf;
    std::vector<int> all(300);
    for (int i = 0; i < 300; ++i) all[i] = i;
    const Converted whole = convertAll(options);
    expectRows(whole, expectedVcfRows(vcf, all));
    EXPECT_EQ(whole.summary.dropped[static_cast<int>(Drop::Indel)], 1320);
    // The header has the id and position columns, then two columns for each of the 300 samples,
    // named with _A and _B.
    EXPECT_EQ(fields(whole.lines[0]).size(), 2u + 600u);
    EXPECT_EQ(fields(whole.lines[0])[2], "HG00096_A");

    // A choice out of file order: every other sample from the back, so htslib's
    // file-order subset has to be put back into the asked order.
    std::vector<int> chosen;
    // Walks down from 299 and leaves out the index just below each multiple of 7: 294 is followed
    // by 292. That gives 258 samples in descending order with gaps, so both the choice and the
    // order are put to the test.
    for (int i = 299; i >= 0; i -= 1 + (i % 7 == 0)) chosen.push_back(i);
    ASSERT_GE(chosen.size(), 170u);
    const std::vector<std::string> header = fields(whole.lines[0]);
    // Sample i has its first header column at 2 + 2 * i; dropping the last two characters takes
    // off the "_A" and leaves the name as the VCF has it.
    for (int i : chosen) options.samples.names.push_back(header[2 + 2 * i].substr(0, header[2 + 2 * i].size() - 2));
    const Converted subset = convertAll(options);
    expectRows(subset, expectedVcfRows(vcf, chosen));
    // The first name asked for must head the first sample column, although that sample comes last
    // in the file.
    EXPECT_EQ(fields(subset.lines[0])[2], options.samples.names[0] + "_A");
}

TEST(RealPanel, BcfGivesTheRowsOfTheVcf) {
    // The package's reference.bcf.gz is gzipped over BCF's own compression,
    // which htslib cannot open; the same records written as BCF here stand in.
    const std::string vcf = kShapeitDir + "reference.vcf.gz";
    if (!haveFile(vcf)) GTEST_SKIP() << "shapeit4-example is not installed";
    TempDir dir;
    writeBcf(vcf, "reference.bcf");
    PanelOptions a, b;
    a.vcf = vcf;
    b.vcf = "reference.bcf";
    // Both runs take the same first 170 samples, the fewest a panel may have, so any difference
    // comes from the file format.
    a.samples.first = b.samples.first = 170;
    const Converted fromVcf = convertAll(a), fromBcf = convertAll(b);
    EXPECT_EQ(fromVcf.lines, fromBcf.lines);
    // Equal rows alone would not show a record dropped for a different reason in one of the
    // formats.
    EXPECT_EQ(fromVcf.summary.dropped, fromBcf.summary.dropped);
}

TEST(RealPanel, HapsRowsAreTheSourceHaplotypes) {
    const std::string haps = kEagleDir + "phased.haps.gz", sample = kEagleDir + "phased.sample.gz";
    if (!haveFile(haps) || !haveFile(sample)) GTEST_SKIP() << "bio-eagle-examples is not installed";
    PanelOptions options;
    options.haps = haps;
    options.sample = sample;
    // Names are taken from the sample file itself, chosen in reverse to test order.
    std::vector<std::string> names;
    {
        TextSource in(sample);
        std::string_view line;
        while (in.next(line)) {
            if (in.lineNumber() > 2) names.push_back(fields(std::string(line))[1]);
        }
    }
    ASSERT_EQ(names.size(), 379u);
    std::vector<int> chosen;
    // Takes indexes 378 down to 198, which is 181 samples and so above the minimum of 170.
    for (int i = 378; i >= 378 - 180; --i) {
        chosen.push_back(i);
        options.samples.names.push_back(names[i]);
    }
    const Converted got = convertAll(options);
    // Field 3 is the second haplotype column of the first chosen sample, after id, position and
    // its _A column.
    EXPECT_EQ(fields(got.lines[0])[3], names[378] + "_B");

    TextSource in(haps);
    std::string_view view;
    std::size_t row = 0;
    while (in.next(view)) {
        const std::vector<std::string> f = fields(std::string(view));  // chr id pos a0 a1 h...
        std::string expected = f[1] + " " + f[2];
        for (int s : chosen) {
            // Five leading columns come before the haplotypes, so sample s has its pair at 5 + 2 *
            // s and the one after. Code 0 stands for the first allele, f[3], and any other for the
            // second, f[4].
            for (int h = 0; h < 2; ++h) expected += " " + (f[5 + 2 * s + h] == "0" ? f[3] : f[4]);
        }
        ASSERT_LT(row + 1, got.lines.size());
        // row starts at 0 and is raised before use, which steps over the header in got.lines[0].
        ASSERT_EQ(got.lines[++row], expected) << "haps line " << in.lineNumber();
    }
    // Each source line must give a row: nothing in this file is filtered out.
    EXPECT_EQ(row, 1813u);
    EXPECT_EQ(got.lines.size(), row + 1);
}

TEST(RealPanel, UnphasedVcfIsCountedRecordByRecord) {
    const std::string vcf = kEagleDir + "EUR_test.vcf.gz";
    if (!haveFile(vcf)) GTEST_SKIP() << "bio-eagle-examples is not installed";
    PanelOptions options;
    options.vcf = vcf;
    try {
        // All records are dropped here, 1813 as unphased and 187 for their chromosome, so the
        // conversion has to fail. The counts must be in the message, as they are what tells the
        // user why nothing was left.
        convertAll(options);
        FAIL() << "an unphased panel was accepted";
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("1813 unphased"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("187 other chromosome"), std::string::npos) << e.what();
    }
}

TEST(PanelFilter, EachRecordIsKeptOrCountedUnderItsReason) {
    TempDir dir;
    // 170 samples is the smallest panel accepted. Each record is built to fail one test at most,
    // so its count shows which filter caught it. A fifth value in a record changes the first
    // sample alone, which must be enough to drop the record for all.
    dir.write("panel.vcf", makeVcf(170, {
                                            {10, "A", "G", "0|1", ""},        // outside region
                                            {100, "A", "G", "0|1", ""},       // kept
                                            {150, "A", "G", "0|1", "", "21"}, // other chromosome
                                            {200, "A", "G,T", "0|1", ""},     // multi-allelic
                                            {300, "A", ".", "0|0", ""},       // monomorphic
                                            {400, "AT", "A", "0|1", ""},      // indel
                                            {500, "A", "N", "0|1", ""},       // not A/C/G/T
                                            {600, "A", "G", "0|1", "1"},      // haploid sample
                                            {700, "A", "G", "0|1", ".|."},    // missing
                                            {750, "A", "G", "0|1", "1|."},    // half missing
                                            {800, "A", "G", "0|1", "0/1"},    // unphased
                                            {900, "A", "G", "0/0", "1|1"},    // kept: homozygous has one phase
                                            {900, "C", "T", "0|1", ""},       // duplicate position
                                            {1000, "a", "c", "1|0", ""},      // kept, upper-cased
                                            {5000, "A", "G", "0|1", ""},      // outside region
                                        }));
    PanelOptions options;
    options.vcf = "panel.vcf";
    options.from = 50;
    // The region 50 to 4000 shuts out the records at 10 and 5000 and leaves the others to the
    // later filters.
    options.to = 4000;
    const Converted got = convertAll(options);
    const auto& d = got.summary.dropped;
    const std::pair<Drop, long long> counts[] = {
        {Drop::OtherChromosome, 1}, {Drop::OutsideRegion, 2}, {Drop::MultiAllelic, 1}, {Drop::Monomorphic, 1},
        {Drop::Indel, 1},           {Drop::NotAcgt, 1},       {Drop::NotDiploid, 1},   {Drop::Missing, 2},
        {Drop::Unphased, 1},        {Drop::DuplicatePosition, 1}};
    for (auto [reason, count] : counts) EXPECT_EQ(d[static_cast<int>(reason)], count) << dropName(reason);
    // All 15 records are read: 12 are dropped under the reasons above and 3 are kept.
    EXPECT_EQ(got.summary.records, 15);
    EXPECT_EQ(got.summary.positions, (std::vector<int>{100, 900, 1000}));
    ASSERT_EQ(got.lines.size(), 4u);
    // The first sample is 1|1, so G G, and the others are 0/0, so A A. The C/T record at the same
    // position must not have replaced this one.
    EXPECT_TRUE(got.lines[2].starts_with("20:900 900 G G A A A A ")) << got.lines[2].substr(0, 40);
    // The call 1|0 puts ALT first: with REF a and ALT c each sample reads C A, in upper case.
    EXPECT_TRUE(got.lines[3].starts_with("20:1000 1000 C A C A ")) << got.lines[3].substr(0, 40);
    EXPECT_NE(describe(got.summary).find("kept 3 of 15 records; dropped: 1 other chromosome, 2 outside region"),
              std::string::npos);
}

// One record against the first sample's call (every other sample has "0|1"):
// the alleles the first sample gets, or why the record is dropped.
struct CallCase {
    const char* ref;
    const char* alt;
    // Given to sample S0 alone. One bad call among 170 has to drop the whole record, as a row
    // needs two letters for every sample.
    const char* call;
    // A null pointer here marks a case that is dropped; the test chooses its branch by this field.
    const char* alleles;  // kept: the first sample's two letters
    // Kept cases hold Drop::Count, which serves as "no reason" and is not looked up in the counts.
    Drop reason;          // dropped: under this reason
};
// Several cases fix the order of the checks. "./1" is missing rather than unphased, and "2|0"
// against ALT "G,T" is multi-allelic rather than an allele index out of range.
const CallCase kCalls[] = {
    {"A", "G", "0|1", "A G", Drop::Count},
    {"A", "G", "1|0", "G A", Drop::Count},
    {"a", "g", "1|1", "G G", Drop::Count},
    {"A", "G", "1/1", "G G", Drop::Count},  // homozygous: one phase only
    {"A", "G", "2|0", nullptr, Drop::AlleleIndex},
    {"A", "G", "0|2", nullptr, Drop::AlleleIndex},
    {"A", "G", "2/2", nullptr, Drop::AlleleIndex},
    {"A", "G", "10|1", nullptr, Drop::AlleleIndex},
    {"A", "G", "0/2", nullptr, Drop::Unphased},  // told unphased before its allele is looked at
    {"A", "G", ".|.", nullptr, Drop::Missing},
    {"A", "G", ".", nullptr, Drop::Missing},
    {"A", "G", "0|.", nullptr, Drop::Missing},
    {"A", "G", "./1", nullptr, Drop::Missing},
    {"A", "G", "1", nullptr, Drop::NotDiploid},
    {"A", "G", "0|1|1", nullptr, Drop::NotDiploid},
    {"A", "G", "0/1", nullptr, Drop::Unphased},
    {"A", "G,T", "2|0", nullptr, Drop::MultiAllelic},
    {"A", ".", "0|0", nullptr, Drop::Monomorphic},
    {"A", "*", "0|1", nullptr, Drop::Monomorphic},
    {"A", "<DEL>", "0|1", nullptr, Drop::Indel},
    {"N", "G", "0|1", nullptr, Drop::NotAcgt},
    {"A", "A", "0|1", nullptr, Drop::NotAcgt},
};

TEST(PanelFilter, EachCallIsConvertedOrItsRecordDroppedInVcfAndBcf) {
    TempDir dir;
    for (const CallCase& c : kCalls) {
        // A good record first, so that the panel is never empty.
        dir.write("p.vcf", makeVcf(170, {{100, "C", "T", "0|1", ""}, {200, c.ref, c.alt, "0|1", c.call}}));
        // The same record goes through BCF too, where htslib stores the calls in binary form, so
        // both routes must reach the same verdict.
        writeBcf("p.vcf", "p.bcf");
        for (const char* file : {"p.vcf", "p.bcf"}) {
            SCOPED_TRACE(std::string(file) + ": " + c.ref + " " + c.alt + " " + c.call);
            PanelOptions options;
            options.vcf = file;
            const Converted got = convertAll(options);
            long long dropped = 0;
            // Summing over all reasons shows a record that was counted twice or under a second
            // reason as well.
            for (long long n : got.summary.dropped) dropped += n;
            if (c.alleles) {
                EXPECT_EQ(dropped, 0);
                ASSERT_EQ(got.lines.size(), 3u);
                // The first sample's letters are followed by A G for each other sample, whose call
                // is 0|1. The expected letters are upper case also for the record written as a and
                // g.
                EXPECT_TRUE(got.lines[2].starts_with(std::string("20:200 200 ") + c.alleles + " A G A G"))
                    << got.lines[2].substr(0, 40);
            } else {
                EXPECT_EQ(dropped, 1);
                EXPECT_EQ(got.summary.dropped[static_cast<int>(c.reason)], 1) << dropName(c.reason);
                // The header and the good record at 100 remain.
                EXPECT_EQ(got.lines.size(), 2u);
            }
            // The summary names an allele index out of range only when it happened.
            const std::string summary = describe(got.summary);
            if (c.reason == Drop::AlleleIndex) {
                // The neighbouring reasons with their zero counts are part of the match, so the
                // place of this entry in the list is fixed as well.
                EXPECT_NE(summary.find(", 0 unphased, 1 allele index out of range, 0 duplicate position"),
                          std::string::npos)
                    << summary;
            } else {
                EXPECT_EQ(summary.find("allele index"), std::string::npos) << summary;
            }
        }
    }
}

TEST(PanelFilter, ChrPrefixNamesTheSameChromosome) {
    TempDir dir;
    dir.write("chr.vcf", makeVcf(170, {{100, "A", "G", "0|1", "", "chr20"}, {200, "C", "T", "1|1", "", "chr20"}}, "chr20"));
    PanelOptions options;
    options.vcf = "chr.vcf";
    // The file says chr20 in both its contig line and its records while the option says 20.
    // Without matching the two, both records would be dropped as other chromosome.
    options.chromosome = "20";
    EXPECT_EQ(convertAll(options).summary.kept, 2);
}

std::string sampleFile(int samples) {
    // Two header lines come first, so sample s is on line s + 3. Its ID_1 is the bare number and
    // its ID_2, the name, is S followed by that number.
    std::string text = "ID_1 ID_2 missing\n0 0 0\n";
    for (int s = 0; s < samples; ++s) text += std::to_string(s) + " S" + std::to_string(s) + " 0\n";
    return text;
}

std::string hapsLine(const std::string& position, const std::string& code, int samples = 170) {
    std::string line = "20 rs1 " + position + " A G";
    // Only the first haplotype gets the given code and the rest are 0. A line has 5 + 2 * samples
    // fields: 345 for 170 samples, 343 for 169.
    for (int h = 0; h < 2 * samples; ++h) line += ' ' + (h == 0 ? code : std::string("0"));
    return line + '\n';
}

struct Refusal {
    const char* name;
    // Writes the case's files and points the options at them. It runs after the common p.sample is
    // in place, so a case may overwrite that file.
    std::function<void(const TempDir&, PanelOptions&)> setUp;
    // The start of the expected message, not necessarily all of it: a text may stop where the
    // exact wording or count no longer matters.
    const char* message;
};

TEST(PanelFilter, RefusesBadInputNamingFileAndLine) {
    const Refusal cases[] = {
        {"unsorted VCF",
         [](const TempDir& d, PanelOptions& o) {
             d.write("p.vcf", makeVcf(170, {{200, "A", "G", "0|1", ""}, {100, "A", "G", "0|1", ""}}));
             o.vcf = "p.vcf";
         },
         "p.vcf:6: positions out of order: 100 comes after 200 (sort the file by position first)"},
        {"unsorted BCF names the record",
         [](const TempDir& d, PanelOptions& o) {
             d.write("p.vcf", makeVcf(170, {{200, "A", "G", "0|1", ""}, {100, "A", "G", "0|1", ""}}));
             // BCF is binary and has no lines, so the message has to count records instead: the
             // second one is at fault.
             writeBcf("p.vcf", "p.bcf");
             o.vcf = "p.bcf";
         },
         "p.bcf: record 2: positions out of order: 100 comes after 200"},
        {"too few samples",
         [](const TempDir& d, PanelOptions& o) {
             d.write("p.vcf", makeVcf(8, {{200, "A", "G", "0|1", ""}}));
             o.vcf = "p.vcf";
         },
         "p.vcf: 8 samples chosen, but at least 170 are needed: varnock draws the founders from the first 170 "
         "panel individuals"},
        {"unknown sample",
         [](const TempDir& d, PanelOptions& o) {
             d.write("p.vcf", makeVcf(170, {{200, "A", "G", "0|1", ""}}));
             o.vcf = "p.vcf";
             o.samples.names = {"S1", "NA12878"};
         },
         "p.vcf: has no sample named 'NA12878'"},
        {"sample twice",
         [](const TempDir& d, PanelOptions& o) {
             d.write("p.vcf", makeVcf(170, {{200, "A", "G", "0|1", ""}}));
             o.vcf = "p.vcf";
             o.samples.names = {"S1", "S2", "S1"};
         },
         "p.vcf: sample 'S1' is chosen twice"},
        {"sample name with a space",
         [](const TempDir& d, PanelOptions& o) {
             std::string text = makeVcf(170, {{200, "A", "G", "0|1", ""}});
             // VCF separates columns by tabs, so "S 7" is a valid name there. The panel separates
             // them by spaces, where the name would become two columns and shift all that follow.
             d.write("p.vcf", text.replace(text.find("\tS7\t"), 4, "\tS 7\t"));
             o.vcf = "p.vcf";
         },
         "p.vcf: sample 'S 7' has white space in its name, which would split its column in the panel's header"},
        {"more first samples than the file has",
         [](const TempDir& d, PanelOptions& o) {
             d.write("p.vcf", makeVcf(170, {{200, "A", "G", "0|1", ""}}));
             o.vcf = "p.vcf";
             // One more than the file holds. The request must be refused rather than quietly cut
             // down to 170.
             o.samples.first = 171;
         },
         "p.vcf: has 170 samples, fewer than the 171 asked for"},
        {"BCF cut at a block boundary",
         [](const TempDir& d, PanelOptions& o) {
             d.write("p.vcf", makeVcf(170, {{200, "A", "G", "0|1", ""}, {300, "A", "G", "0|1", ""}}));
             writeBcf("p.vcf", "whole.bcf");
             const std::string whole = d.read("whole.bcf");
             // The blocks that remain are whole and decompress without error, so the missing end
             // marker is the only sign that data may be gone.
             d.write("p.bcf", whole.substr(0, whole.size() - 28));  // the end-of-file block gone
             o.vcf = "p.bcf";
         },
         "p.bcf: the bgzipped file ends without its end-of-file block: it was cut short"},
        {"malformed VCF record",
         [](const TempDir& d, PanelOptions& o) {
             // The header declares 170 samples but this added record has a single call.
             d.write("p.vcf", makeVcf(170, {{200, "A", "G", "0|1", ""}}) + "20\t300\t.\tA\tG\t.\t.\t.\tGT\t0|1\n");
             o.vcf = "p.vcf";
         },
         "p.vcf:6: malformed record (htslib could not parse it"},
        {"VCF POS not a number",
         [](const TempDir& d, PanelOptions& o) {
             std::string text = makeVcf(170, {{200, "A", "G", "0|1", ""}, {300, "A", "G", "0|1", ""}});
             // The tabs on both sides make the search hit the POS column of the second record and
             // not some other 300 in the text.
             d.write("p.vcf", text.replace(text.find("\t300\t"), 5, "\tabc\t"));
             o.vcf = "p.vcf";
         },
         "p.vcf:6: malformed record (expected CHROM POS ID REF ALT ... with a numeric POS)"},
        {"nothing left",
         [](const TempDir& d, PanelOptions& o) {
             // The only record has a two-letter REF and is dropped as an indel, which leaves an
             // empty panel. The message carries the same counts that describe gives for a finished
             // run.
             d.write("p.vcf", makeVcf(170, {{200, "AC", "G", "0|1", ""}}));
             o.vcf = "p.vcf";
         },
         "p.vcf: no SNP is left after filtering (kept 0 of 1 records; dropped: 0 other chromosome, 0 outside "
         "region, 0 multi-allelic, 0 monomorphic, 1 indel"},
        {"haps line of the wrong length",
         [](const TempDir& d, PanelOptions& o) {
             // The first line has the right length and passes; the second lacks the two codes of
             // one sample, so 343 fields are found where 345 are expected.
             d.write("p.haps", hapsLine("100", "1") + hapsLine("200", "1", 169));
             o.haps = "p.haps";
         },
         "p.haps:2: expected 345 fields (chromosome, id, position, 2 alleles and 2 haplotype codes for each of "
         "the 170 samples in p.sample), found 343"},
        {"haps code",
         [](const TempDir& d, PanelOptions& o) {
             d.write("p.haps", hapsLine("100", "2"));
             o.haps = "p.haps";
         },
         "p.haps:1: expected a haplotype code 0 or 1, got '2'"},
        {"haps position",
         [](const TempDir& d, PanelOptions& o) {
             // 1e5 is a number to a floating-point parser, but a position has to be written out in
             // whole digits.
             d.write("p.haps", hapsLine("1e5", "0"));
             o.haps = "p.haps";
         },
         "p.haps:1: expected a base-pair position, got '1e5'"},
        {"unsorted haps",
         [](const TempDir& d, PanelOptions& o) {
             // The two lines at 300 are in order, since an equal position is not a step back. The
             // refusal has to come at the third line, where 299 follows 300.
             d.write("p.haps", hapsLine("300", "0") + hapsLine("300", "1") + hapsLine("299", "0"));
             o.haps = "p.haps";
         },
         "p.haps:3: positions out of order: 299 comes after 300"},
        {"sample file line without ID_2",
         [](const TempDir& d, PanelOptions& o) {
             // Replaces the common sample file: two headers and three samples fill five lines, so
             // the short line is the sixth. This case writes no p.haps, so the sample file has to
             // be checked before the haplotypes are needed.
             d.write("p.sample", sampleFile(3) + "lonely\n");
             o.haps = "p.haps";
         },
         "p.sample:6: expected at least 2 fields (ID_1 ID_2), found 1"},
    };
    for (const Refusal& c : cases) {
        // A new directory for each case keeps files such as p.vcf or p.haps from an earlier case
        // out of the next one.
        TempDir dir;
        dir.write("p.sample", sampleFile(170));
        PanelOptions options;
        options.sample = "p.sample";
        c.setUp(dir, options);
        if (!options.haps.empty()) options.vcf.clear();
        try {
            convertAll(options);
            // Does not end the test, so the remaining cases still run when one input is wrongly
            // accepted. An exception of a type other than InputError is not caught here and fails
            // the test as a whole.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const InputError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(c.message)) << c.name << ": " << e.what();
        }
    }
}

}  // namespace
}  // namespace varnock::prepare::test

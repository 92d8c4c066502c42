// The --plot picture on a made-up store: one track per genotyped member while
// they fit, grouped rows beyond, the last run's gap-match finds only, and a
// picture without any compute run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "picture/plot.h"

namespace varnock {
namespace {

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

/// 1,000 SNPs 1 kb apart; founders f0..f9, then `children` members, each the
/// child of f2 (the disease haplotype) and f3. Member k copies f2's
/// haplotype1 over a stretch around SNP 500 when affected (every third
/// member is not) and nowhere else; all children are genotyped.
AnalysisState storeWith(int children) {
    AnalysisState state;
    const int snps = 1000;
    for (int i = 0; i < snps; ++i) {
        state.snpPositions.push_back(1'000'000 + 1000 * i);
        state.geneticPositions.push_back(i * 0.01);
    }
    const int total = kFounderCount + children;
    for (int m = 0; m < total; ++m) {
        PedigreeMember member;
        member.id = (m < kFounderCount ? "f" : "c") + std::to_string(m);
        member.fatherId = m < kFounderCount ? "0" : "f2";
        member.motherId = m < kFounderCount ? "0" : "f3";
        member.haplotype1 = Haplotype(std::string(snps, 'A'));
        member.haplotype2 = Haplotype(std::string(snps, 'C'));
        const bool affected = m >= kFounderCount && m % 3 != 0;
        std::fill(member.haplotype1.origins.begin(), member.haplotype1.origins.end(), 1);
        if (affected) {
            const int from = 400 - (m * 37) % 200, to = 600 + (m * 53) % 300;
            std::fill(member.haplotype1.origins.begin() + from, member.haplotype1.origins.begin() + to, 0);
        }
        state.members.push_back(member);
        if (m >= kFounderCount) {
            GenotypeRecord record;
            record.id = member.id;
            record.status = affected ? 0 : 1;
            state.genotypedIndividuals.push_back(record);
        }
    }
    state.runPeopleCount = total;
    state.runInputCount = children;
    return state;
}

std::vector<CommandRecord> computeRun() {
    CommandRecord record;
    record.name = "compute";
    record.run.parameters.diseasePosition = 500;
    record.run.detected = {{450, 520}, {530, 560}};
    record.run.merged = record.run.firstExtension = record.run.secondExtension = {{450, 560}};
    record.diseasedStart = 401;
    record.diseasedEnd = 599;
    return {record};
}

TEST(Plot, OneTrackPerGenotypedMemberWhileTheyFit) {
    const AnalysisState state = storeWith(12);
    const std::string svg = renderPlot(state, computeRun());
    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
    EXPECT_EQ(occurrences(svg, "<text"), occurrences(svg, "</text>"));
    for (int m = kFounderCount; m < kFounderCount + 12; ++m) {
        EXPECT_EQ(occurrences(svg, ">c" + std::to_string(m) + "</text>"), 1u) << m;
    }
    EXPECT_NE(svg.find("12 genotyped (8 affected, 4 unaffected)"), std::string::npos);
    EXPECT_NE(svg.find(">detected (2)</text>"), std::string::npos);
    EXPECT_NE(svg.find(">true region (1)</text>"), std::string::npos);
    // The axis runs from 1 to 2 Mb in ticks of 0.1 Mb.
    EXPECT_NE(svg.find(">1.5</text>"), std::string::npos);
}

TEST(Plot, ManyMembersAreGroupedIntoABoundedNumberOfRows) {
    const AnalysisState state = storeWith(5000);
    const std::string svg = renderPlot(state, computeRun());
    EXPECT_EQ(svg.find(">c4999</text>"), std::string::npos);  // no track of its own
    const std::size_t perRow = (5000 + kPlotMemberRows - 1) / kPlotMemberRows;
    EXPECT_NE(svg.find(std::to_string(perRow) + " members per row"), std::string::npos);
    // Rows are labelled "first–last (count)"; two statuses round up once each.
    const std::size_t rows = occurrences(svg, " (" + std::to_string(perRow) + ")</text>");
    EXPECT_GE(rows, 5000 / perRow - 2);
    EXPECT_LE(rows, static_cast<std::size_t>(kPlotMemberRows) + 1);
    EXPECT_LT(svg.size(), 2'000'000u);
}

TEST(Plot, GapMatchFindsRowHoldsTheLastRunsFindsOnly) {
    const AnalysisState state = storeWith(3);
    CommandRecord gapMatch;
    gapMatch.name = "gap-match";
    gapMatch.segments = {{300, 320}};
    std::vector<CommandRecord> records = computeRun();
    records.push_back(gapMatch);
    EXPECT_NE(renderPlot(state, records).find(">gap-match finds (1)</text>"), std::string::npos);
    // A new run: the earlier run's find is not this run's.
    records.push_back(computeRun().front());
    EXPECT_EQ(renderPlot(state, records).find(">gap-match finds ("), std::string::npos);
}

TEST(Plot, WithoutAComputeRunItSaysSo) {
    AnalysisState state = storeWith(3);
    const std::string svg = renderPlot(state, {});
    EXPECT_NE(svg.find("no compute run among the commands"), std::string::npos);
    EXPECT_EQ(svg.find(">c10</text>"), std::string::npos);
    state.snpPositions.clear();  // nothing loaded at all: still a picture
    EXPECT_EQ(renderPlot(state, {}).substr(0, 4), "<svg");
}

}  // namespace
}  // namespace varnock

// The chromosome view's picture as both front ends draw it: the fixed scale
// of the standard panel, a panel of any other size fitted to the bar with its
// own axis, the result layer from the third paint, and only the last run's
// gap-match finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "picture/chromosome_view.h"
#include "platform/recorder.h"
#include "tests/testlib.h"

namespace varnock {
namespace {

using test::DrawnLine;
constexpr auto kClient = DrawCall::Target::Client;

AnalysisState panelOf(std::size_t snps) {
    AnalysisState state;
    state.snpPositions.assign(snps, 0);
    return state;
}

/// One paint of the picture on a recording host; returns where its calls start.
std::size_t paint(HeadlessHost& host, const AnalysisState& state, const std::vector<CommandRecord>& records,
                  ViewState& view) {
    const std::size_t from = host.calls.size();
    RecordingSurface surface(host.calls, DrawCall::Target::Paint);
    paintChromosomeView(surface, host, state, records, view);
    return from;
}

CommandRecord record(const std::string& name, std::vector<Segment> segments = {}) {
    CommandRecord r;
    r.name = name;
    r.segments = std::move(segments);
    return r;
}

TEST(ViewScale, TheStandardPanelKeepsItsScaleAndAnyOtherFillsTheBar) {
    struct Case {
        std::size_t snps;
        int snp, x;        // x(snp)
        int pointer, read;  // snpAt(pointer)
    };
    const Case cases[] = {
        // 93 SNPs a pixel; a pointer left of the margin or past the panel
        // reads the last SNP.
        {kStandardPanelSnps, 930, 20, 10, 0},
        {kStandardPanelSnps, 1859, 29, 9, 116413},
        {kStandardPanelSnps, 116413, 1261, 1261, 1251 * 93},
        {kStandardPanelSnps, 0, 10, 1262, 116413},
        // Other sizes run from the margin to the bar's end, smaller and
        // larger alike.
        {2400, 2400, 1260, 635, 1200},
        {2400, 1200, 635, 9, 2399},
        {2400, 0, 10, 1261, 2399},
        {1000000, 500000, 635, 10, 0},
        {1000000, 1000000, 1260, 1259, 999200},
    };
    for (const Case& c : cases) {
        const ViewScale scale(c.snps);
        EXPECT_EQ(scale.fixed(), c.snps == kStandardPanelSnps) << c.snps;
        EXPECT_EQ(scale.x(c.snp), c.x) << c.snps << " SNPs, SNP " << c.snp;
        EXPECT_EQ(scale.snpAt(c.pointer), c.read) << c.snps << " SNPs, x " << c.pointer;
    }
    EXPECT_EQ(ViewScale(0).snpAt(20), -1);  // nothing loaded: nothing to read
}

TEST(ChromosomeView, ResultLayerFromTheThirdPaint) {
    HeadlessHost host;
    ViewState view;
    AnalysisState state = panelOf(kStandardPanelSnps);
    state.diseasedStart = 930;
    state.diseasedEnd = 1859;
    state.segments = {{930, 1859}};
    const std::vector<CommandRecord> records = {record("compute"), record("gap-match", {{0, 93}})};
    for (int n = 0; n < 3; ++n) {
        const auto lines = test::drawnLines(host.calls, paint(host, state, records, view));
        if (n < 2) {
            ASSERT_EQ(lines.size(), 3u);  // two axes and the blue bar
            EXPECT_EQ(lines[2], (DrawnLine{10, 580, 1260, 580, kBlue, 4, DrawCall::Target::Paint}));
        } else {
            ASSERT_EQ(lines.size(), 6u);
            EXPECT_EQ(lines[3], (DrawnLine{20, 560, 29, 560, kGreen, 4, kClient}));
            EXPECT_EQ(lines[4], (DrawnLine{20, 580, 29, 580, kRed, 4, kClient}));
            EXPECT_EQ(lines[5], (DrawnLine{10, 580, 11, 580, kYellow, 4, kClient}));
        }
    }
    EXPECT_EQ(view.drawCount, 3);
    EXPECT_EQ(test::drawnTexts(host.calls), (std::vector<std::string>{"10,655:0", "1255,655:116414", "10,655:0",
                                                                      "1255,655:116414", "10,655:0",
                                                                      "1255,655:116414"}));

    // A region that starts at SNP 0 is not drawn.
    state.diseasedStart = 0;
    for (const auto& line : test::drawnLines(host.calls, paint(host, state, records, view))) EXPECT_NE(line.color, kGreen);
}

TEST(ChromosomeView, APanelOfAnotherSizeHasItsOwnAxis) {
    HeadlessHost host;
    ViewState view{2};
    AnalysisState state = panelOf(2400);
    state.segments = {{1200, 2400}};
    const std::size_t from = paint(host, state, {}, view);
    const auto texts = test::drawnTexts(host.calls, from);
    // Round ticks, then the panel's own count under the bar's end; the
    // standard panel's count is nowhere.
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "10,655:0");
    EXPECT_EQ(texts.back(), "1246,655:2400");  // 4 characters of 7 pixels, centred on x 1260
    EXPECT_TRUE(std::none_of(texts.begin(), texts.end(), [](const std::string& t) { return t.ends_with(":116414"); }));
    EXPECT_NE(std::find(texts.begin(), texts.end(), "516,655:1000"), texts.end());
    const auto lines = test::drawnLines(host.calls, from);
    EXPECT_NE(std::find(lines.begin(), lines.end(), DrawnLine{1260, 650, 1260, 645, kBlack, 1, DrawCall::Target::Paint}),
              lines.end());
    EXPECT_EQ(lines.back(), (DrawnLine{635, 580, 1260, 580, kRed, 4, kClient}));
}

TEST(ChromosomeView, OnlyTheLastRunsGapMatchFindsAreDrawn) {
    struct Case {
        const char* what;
        std::vector<CommandRecord> records;
        std::vector<DrawnLine> yellow;
    };
    const Case cases[] = {
        {"a find on this run", {record("compute"), record("gap-match", {{930, 1860}})},
         {{20, 580, 30, 580, kYellow, 4, kClient}}},
        {"finds of an earlier run", {record("compute"), record("gap-match", {{930, 1860}}), record("compute")}, {}},
        {"one find of each run",
         {record("compute"), record("gap-match", {{930, 1860}}), record("compute"), record("merge"),
          record("gap-match", {{9300, 18600}})},
         {{110, 580, 210, 580, kYellow, 4, kClient}}},
    };
    for (const Case& c : cases) {
        HeadlessHost host;
        ViewState view{2};
        const AnalysisState state = panelOf(kStandardPanelSnps);
        std::vector<DrawnLine> yellow;
        for (const auto& line : test::drawnLines(host.calls, paint(host, state, c.records, view))) {
            if (line.color == kYellow) yellow.push_back(line);
        }
        EXPECT_EQ(yellow, c.yellow) << c.what;
    }
}

}  // namespace
}  // namespace varnock

// The zoom dialog's and the content display's handlers, and the overlay the
// window replays, through the recording host: what they draw, what they pick
// and which message boxes and dialogs they open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/recorder.h"
#include "ui/content_display.h"
#include "ui/overlay.h"
#include "ui/zoom_in_gap.h"

namespace varnock {
namespace {

using Op = DrawCall::Op;

/// A panel of 3000 SNPs at 1000 + 100 i bp, i/200 cM, and three members; the
/// disease carrier's (member 2's) first haplotype spells ACGT... over it.
struct ZoomFixture : ::testing::Test {
    AnalysisState state;
    HeadlessHost host;
    ContentDisplay content{state};
    ViewState view;
    ZoomInGapHandlers zoom{state, host, content, view};
    std::vector<DrawCall> client;
    RecordingSurface surface{client, DrawCall::Target::Client};

    ZoomFixture() {
        for (int i = 0; i < 3000; ++i) {
            state.snpPositions.push_back(1000 + 100 * i);
            state.geneticPositions.push_back(i / 200.0);
        }
        state.members.resize(3);
        std::string letters;
        for (int i = 0; i < 3000; ++i) letters += "ACGT"[i % 4];
        state.members[2].haplotype1 = Haplotype(letters);
        setGap(1000, 1500, 1);
    }
    void setGap(int start, int end, int scale) {
        state.zoomParameters.gapStart = start;
        state.zoomParameters.gapEnd = end;
        view.zoomScale = scale;
    }
    /// The lines drawn, as pen colour and end points.
    struct Line {
        Color color;
        int x0, y0, x1, y1;
        friend bool operator==(const Line&, const Line&) = default;
    };
    static std::vector<Line> lines(const std::vector<DrawCall>& calls) {
        std::vector<Line> out;
        std::vector<std::pair<int, Color>> pens;
        Color pen = kBlack;
        int x = 0, y = 0;
        for (const auto& c : calls) {
            if (c.op == Op::CreatePen) pens.push_back({c.a, c.color});
            if (c.op == Op::SelectPen) {
                for (auto& [id, color] : pens) {
                    if (id == c.a) pen = color;
                }
            }
            if (c.op == Op::MoveTo) x = c.a, y = c.b;
            if (c.op == Op::LineTo) {
                out.push_back({pen, x, y, c.a, c.b});
                x = c.a, y = c.b;
            }
        }
        return out;
    }
    static std::vector<std::string> texts(const std::vector<DrawCall>& calls) {
        std::vector<std::string> out;
        for (const auto& c : calls) {
            if (c.op == Op::TextOut) out.push_back(c.text);
        }
        return out;
    }
};

TEST_F(ZoomFixture, PointerMapsToZoomedSnpIndex) {
    struct Case {
        int gapStart, gapEnd, scale, x, snp;
    };
    const Case cases[] = {
        {1000, 1500, 1, 110, 1100},  // one SNP a pixel after the margin
        {1000, 3500, 2, 11, 1002},   // two SNPs a pixel
        {1000, 1500, 1, 900, 1500},  // beyond the gap's end reads the end
        {1000, 1500, 1, 5, 995},     // left of the margin: below the gap
        {0, 500, 1, 0, -10},         // ... even below the panel
        {1000, 1500, 0, 110, 1100},  // a scale below 1 is read as 1
    };
    for (const Case& c : cases) {
        setGap(c.gapStart, c.gapEnd, c.scale);
        EXPECT_EQ(zoom.snpAt(c.x), c.snp) << "x " << c.x << " scale " << c.scale;
    }
}

TEST_F(ZoomFixture, PaintDrawsGapSegmentsAndDiseasedRegion) {
    state.zoomSegments = {{1000, 1100}, {1400, 1500}};
    state.zoomDiseasedRange = {1200, 1300};
    std::vector<DrawCall> paint;
    RecordingSurface on{paint, DrawCall::Target::Paint};
    zoom.OnPaint(on);
    EXPECT_EQ(lines(paint), (std::vector<Line>{{kBlue, 10, 350, 510, 350},
                                               {kRed, 10, 350, 110, 350},
                                               {kRed, 410, 350, 510, 350},
                                               {kGreen, 210, 290, 310, 290}}));
    for (const auto& c : paint) {
        if (c.op == Op::CreatePen) {
            EXPECT_EQ(c.b, 4);
        }
    }

    // No diseased range, and a scale the selection never leaves at 0.
    paint.clear();
    state.zoomDiseasedRange.clear();
    state.zoomSegments.clear();
    setGap(1000, 3000, 0);
    zoom.OnPaint(on);
    EXPECT_EQ(lines(paint), (std::vector<Line>{{kBlue, 10, 350, 2010, 350}}));
}

TEST_F(ZoomFixture, TwoDoubleClicksPickTheStretch) {
    zoom.OnLButtonDblClk(surface, 110, 400);
    EXPECT_EQ(state.zoomParameters.segmentStart, 1100);
    EXPECT_EQ(state.zoomParameters.pickCount, 1);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(texts(client), (std::vector<std::string>{"you have selected SNP:111000,genetic map(cM):5.500000"}));
    EXPECT_EQ(lines(client), (std::vector<Line>{{kBlack, 110, 346, 110, 354}}));

    // A second pick left of the first picks the same stretch, ordered.
    zoom.OnLButtonDblClk(surface, 60, 400);
    EXPECT_EQ(state.zoomParameters.segmentStart, 1050);
    EXPECT_EQ(state.zoomParameters.segmentEnd, 1100);
    EXPECT_EQ(state.zoomParameters.pickCount, 0);
    EXPECT_EQ(host.messages, (std::vector<std::string>{
                                 "you have selected a segment with length :50 ",
                                 "Please input information and press OK to compute ,or cancel to select again"}));
}

TEST_F(ZoomFixture, DoubleClickLeftOfThePanelSkipsTheReadout) {
    setGap(0, 500, 1);
    zoom.OnLButtonDblClk(surface, 2, 400);  // SNP index -8
    EXPECT_EQ(state.zoomParameters.segmentStart, -8);
    EXPECT_TRUE(texts(client).empty());
    for (const auto& c : client) {
        if (c.op == Op::FillRect) {
            EXPECT_EQ(c.color, kYellow);  // the old read-out is still wiped
        }
    }
}

TEST_F(ZoomFixture, MouseMoveShowsPointerAndIndex) {
    setGap(1000, 3500, 2);
    zoom.OnMouseMove(surface, 11, 42);
    EXPECT_EQ(texts(client), (std::vector<std::string>{"x:11,y:42,SNP:1002"}));
}

TEST_F(ZoomFixture, TwoRightClicksOpenTheContentDisplay) {
    zoom.OnRButtonDown(surface, 20, 0);
    EXPECT_EQ(state.contentRange.rangeStart, 1010);
    EXPECT_TRUE(host.dialogs.empty());
    zoom.OnRButtonDown(surface, 24, 0);
    EXPECT_EQ(state.contentRange.rangeEnd, 1014);
    EXPECT_EQ(state.zoomParameters.rightPickCount, 0);
    EXPECT_EQ(host.dialogs, (std::vector<int>{ContentDisplay::kId}));
    EXPECT_EQ(lines(client).size(), 2u);  // a tick for each pick

    std::vector<DrawCall> paint;
    RecordingSurface on{paint, DrawCall::Target::Paint};
    content.OnPaint(on);
    EXPECT_EQ(texts(paint), (std::vector<std::string>{"GTACG"}));
    EXPECT_EQ(paint.front().color, kRed);
}

TEST_F(ZoomFixture, ContentDisplayStaysInsideTheHaplotype) {
    state.members[2].haplotype1 = Haplotype(std::string(10, 'N') + "ACGTT");
    struct Case {
        int start, end;
        std::string letters;
    };
    const Case cases[] = {
        {10, 14, "ACGTT"}, {12, 12, "G"},      {14, 10, ""},    // right to left: nothing
        {13, 99, "TT"},    {-1, 12, ""},       {12, -1, "GTT"},  // -1 is the largest unsigned index
    };
    for (const Case& c : cases) {
        state.contentRange = {c.start, c.end};
        EXPECT_EQ(content.text(), c.letters) << c.start << ".." << c.end;
    }
    state.members.resize(2);  // no disease carrier
    state.contentRange = {0, 5};
    EXPECT_EQ(content.text(), "");
}

TEST(Overlay, ReplaysEachSessionOnAFreshSurface) {
    Overlay overlay;
    {
        auto first = overlay.beginSession();
        const PenId pen = first->createPen(4, kRed);
        first->selectPen(pen);
        first->moveTo(1, 2);
        auto second = overlay.beginSession();  // opened while the first still draws
        second->textOut(5, 6, "later");
        first->lineTo(3, 4);
        first->deletePen(pen);
        first->textExtent("not drawn");
    }
    std::vector<DrawCall> replayed;
    int surfaces = 0;
    overlay.replay([&] {
        ++surfaces;
        return std::make_unique<RecordingSurface>(replayed, DrawCall::Target::Paint);
    });
    EXPECT_EQ(surfaces, 2);
    std::vector<Op> ops;
    for (const auto& c : replayed) ops.push_back(c.op);
    EXPECT_EQ(ops, (std::vector<Op>{Op::CreatePen, Op::SelectPen, Op::MoveTo, Op::LineTo, Op::DeletePen, Op::TextOut}));
    // The replayed pen is a new one, and the calls use its id.
    EXPECT_EQ(replayed[1].a, replayed[0].a);
    EXPECT_EQ(replayed[0].color, kRed);
    overlay.clear();
    EXPECT_TRUE(overlay.empty());
}

}  // namespace
}  // namespace varnock

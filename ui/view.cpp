#include "ui/view.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <ostream>
#include <thread>
#include <unistd.h>

#include "detection/detect.h"
#include "simulation/simulation.h"
#include "state/errors.h"
#include "state/loaders.h"
#include "state/text_io.h"

namespace varnock {

namespace {

std::string format(const char* pattern, double a) {
    char text[128];
    std::snprintf(text, sizeof text, pattern, a);
    return text;
}

std::string format(const char* pattern, double a, double b) {
    char text[160];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

/// Draws a line with a fresh solid pen of width 4, then deletes the pen.
void penLine(Surface& surface, Color color, int x0, int y0, int x1, int y1) {
    PenId pen = surface.createPen(4, color);
    surface.selectPen(pen);
    surface.moveTo(x0, y0);
    surface.lineTo(x1, y1);
    surface.deletePen(pen);
}

/// Times the stages of a run for its record.
class StageClock {
public:
    explicit StageClock(RunRecord& record) : record_(record), last_(std::chrono::steady_clock::now()) {}
    void mark(const char* name) {
        auto now = std::chrono::steady_clock::now();
        record_.stages.push_back({name, std::chrono::duration<double>(now - last_).count()});
        last_ = now;
    }

private:
    RunRecord& record_;
    std::chrono::steady_clock::time_point last_;
};

void requireReadable(const char* name) {
    if (::access(name, R_OK) != 0) {
        throw InputError(name, 0, "cannot open: the compute run reads this file from the working directory");
    }
}

}  // namespace

DozozeveDaza::DozozeveDaza(AnalysisState& state, Host& host)
    : state_(state), host_(host), stepInput_(state.computeParameters), zoomInGap_(state.zoomParameters) {}

int DozozeveDaza::snpAt(int x) const {
    const auto count = static_cast<std::uint32_t>(state_.snpCount());
    if (count == 0) return -1;
    const auto k = static_cast<std::uint32_t>((static_cast<long long>(x) - 10) * 93);
    return static_cast<int>(k < count ? k : count - 1);
}

// ---- Paint ------------------------------------------------------------------

void DozozeveDaza::OnDraw(Surface& paint) {
    paint.moveTo(10, 650);
    paint.lineTo(10, 150);
    paint.moveTo(10, 650);
    paint.lineTo(1270, 650);
    paint.setTransparentBackground();
    paint.textOut(10, 655, "0");
    paint.textOut(1255, 655, "116414");
    penLine(paint, kBlue, 10, 580, 1260, 580);

    // The result layer shows only from the third paint after a run began: the
    // run's own first paints show the bare axes while it works.
    if (state_.drawCount > 1) {
        auto client = host_.clientSurface();
        if (state_.diseasedStart != 0) {
            penLine(*client, kGreen, snpX(state_.diseasedStart), 560, snpX(state_.diseasedEnd), 560);
        }
        PenId red = client->createPen(4, kRed);
        client->selectPen(red);
        for (const auto& segment : state_.segments) {
            client->moveTo(snpX(segment.start), 580);
            client->lineTo(snpX(segment.end), 580);
        }
        client->deletePen(red);
        PenId yellow = client->createPen(4, kYellow);
        client->selectPen(yellow);
        for (const auto& segment : state_.gapMatchSegments) {
            client->moveTo(snpX(segment.start), 580);
            client->lineTo(snpX(segment.end), 580);
        }
        client->deletePen(yellow);
    }
    ++state_.drawCount;
}

void DozozeveDaza::OnMouseMove(int x, int y) {
    const int k = snpAt(x);
    char text[64];
    std::snprintf(text, sizeof text, "SNP:%d,Y:%d", k < 0 ? 0 : k, y);
    auto client = host_.clientSurface();
    const Size extent = client->textExtent(text);
    host_.setStatusPane(text, extent.cx);
}

void DozozeveDaza::OnRButtonDown(int x, int /*y*/) {
    auto client = host_.clientSurface();
    client->setTransparentBackground();
    client->fillSolidRect(400, 800, 900, 860, kYellow);
    PenId white = client->createPen(1, kWhite);
    client->selectPen(white);
    const int k = snpAt(x);
    if (k >= 0) {  // an empty panel has no SNP to show
        char text[128];
        std::snprintf(text, sizeof text, "This is SNP:%d,genetic map(cM):%f", state_.snpPositions[k],
                      static_cast<std::size_t>(k) < state_.geneticPositions.size() ? state_.geneticPositions[k] : 0.0);
        client->setTextColor(kRed);
        client->textOut(410, 817, text);
    }
    client->deletePen(white);
}

void DozozeveDaza::OnLButtonDblClk(int x, int /*y*/) {
    auto client = host_.clientSurface();
    client->setTransparentBackground();
    client->fillSolidRect(400, 830, 900, 860, kWhite);
    PenId black = client->createPen(1, kBlack);
    client->selectPen(black);
    const int k = snpAt(x);
    if (k < 0) {
        client->deletePen(black);
        return;  // nothing to pick on an empty panel
    }
    char text[128];
    std::snprintf(text, sizeof text, "you have selected SNP:%d,genetic map(cM):%f", state_.snpPositions[k],
                  static_cast<std::size_t>(k) < state_.geneticPositions.size() ? state_.geneticPositions[k] : 0.0);
    client->setTextColor(kRed);
    client->textOut(410, 840, text);

    auto& zoom = state_.zoomParameters;
    ++state_.selectionClicks;
    if (state_.selectionClicks == 1) {
        zoom.gapStart = k;
        client->moveTo(x, 576);
        client->lineTo(x, 583);
        client->deletePen(black);
        return;
    }
    zoom.gapEnd = k;
    // Kept at least 1: a second pick left of (or up to 999 SNPs right of...)
    // the first would give a scale the zoomed picture cannot divide by.
    const int scale = static_cast<int>(std::floor((static_cast<long long>(k) - zoom.gapStart) / 1000.0 + 1.0));
    state_.zoomScale = scale < 1 ? 1 : scale;
    client->moveTo(x, 576);
    client->lineTo(x, 583);
    client->deletePen(black);
    client.reset();
    state_.zoomSegments = clipSegmentsToGap(state_.mergedSegments, zoom.gapStart, zoom.gapEnd);
    state_.zoomDiseasedRange = clipDiseasedRegionToGap(state_, zoom.gapStart, zoom.gapEnd);
    if (host_.runDialog(zoomInGap_) == DialogResult::Ok) runGapMatch();
    state_.selectionClicks = 0;
}

std::vector<Segment> clipSegmentsToGap(const std::vector<Segment>& segments, int gs, int ge) {
    std::vector<Segment> clipped;
    for (const auto& s : segments) {
        const int a = s.start, b = s.end;
        if (a >= gs) {
            if (b < ge) {
                clipped.push_back({a, b});
            } else if (a < ge) {
                clipped.push_back({a, ge});
            }
        } else if (b >= ge) {
            clipped.push_back({gs, ge});
        } else if (b > gs) {
            clipped.push_back({gs, b});
        }
    }
    return clipped;
}

std::vector<int> clipDiseasedRegionToGap(const AnalysisState& state, int gs, int ge) {
    if (ge < state.diseasedStart || gs > state.diseasedEnd) return {};
    return {std::max(gs, state.diseasedStart), std::min(ge, state.diseasedEnd)};
}

// ---- The compute run ----------------------------------------------------------

void DozozeveDaza::checkRunValues() {
    const auto& p = state_.computeParameters;
    const long long members = static_cast<long long>(state_.members.size());
    if (p.peopleCount != members) {
        throw Error("people No. " + std::to_string(p.peopleCount) + " does not match the pedigree, which has " +
                    std::to_string(members) + " members (expected " + std::to_string(members) + ")");
    }
    if (p.inputCount < 0 || p.inputCount > p.peopleCount) {
        throw Error("input individuals No. " + std::to_string(p.inputCount) + " must lie between 0 and people No. " +
                    std::to_string(p.peopleCount));
    }
    if (p.peopleCount < kFounderCount) {
        throw Error("people No. must be at least " + std::to_string(kFounderCount) + " (the founders)");
    }
    const long long snps = static_cast<long long>(state_.snpCount());
    if (p.diseasePosition < 0 || p.diseasePosition >= snps) {
        throw Error("diseased position " + std::to_string(p.diseasePosition) +
                    " is not a SNP index of the panel (expected 0 to " + std::to_string(snps - 1) + ")");
    }
    requireReadable(kChildrenFile);
    requireReadable(kReferencePanelFile);
    validatePedigreeOrder(state_);
}

namespace {

/// What a compute run changes, kept aside so that a run that fails half-way
/// leaves the store as the previous command left it.
class ComputeRollback {
public:
    explicit ComputeRollback(AnalysisState& state)
        : state_(state),
          members_(state.members),
          referencePanel_(std::move(state.referencePanel)),
          genotypedIndividuals_(std::move(state.genotypedIndividuals)),
          sharedAlleleCodes_(state.sharedAlleleCodes),
          segments_(state.segments),
          mergedSegments_(state.mergedSegments),
          diseasedStart_(state.diseasedStart),
          diseasedEnd_(state.diseasedEnd),
          runPeopleCount_(state.runPeopleCount),
          runInputCount_(state.runInputCount),
          runDiseasePosition_(state.runDiseasePosition),
          runDelta_(state.runDelta) {
        state.referencePanel.clear();
        state.genotypedIndividuals.clear();
    }
    ~ComputeRollback() {
        if (committed_) return;
        state_.members = std::move(members_);
        state_.referencePanel = std::move(referencePanel_);
        state_.genotypedIndividuals = std::move(genotypedIndividuals_);
        state_.sharedAlleleCodes = std::move(sharedAlleleCodes_);
        state_.segments = std::move(segments_);
        state_.mergedSegments = std::move(mergedSegments_);
        state_.diseasedStart = diseasedStart_;
        state_.diseasedEnd = diseasedEnd_;
        state_.runPeopleCount = runPeopleCount_;
        state_.runInputCount = runInputCount_;
        state_.runDiseasePosition = runDiseasePosition_;
        state_.runDelta = runDelta_;
    }
    void commit() { committed_ = true; }

private:
    AnalysisState& state_;
    std::vector<PedigreeMember> members_;
    std::vector<Haplotype> referencePanel_;
    std::vector<GenotypeRecord> genotypedIndividuals_;
    std::vector<int> sharedAlleleCodes_;
    std::vector<Segment> segments_, mergedSegments_;
    int diseasedStart_, diseasedEnd_;
    int runPeopleCount_, runInputCount_, runDiseasePosition_;
    double runDelta_;
    bool committed_ = false;
};

}  // namespace

void DozozeveDaza::OnStartCompute() {
    const std::uint32_t seed = state_.random.reseed();
    if (host_.runDialog(stepInput_) != DialogResult::Ok) return;
    checkRunValues();
    ComputeRollback rollback(state_);

    RunRecord record;
    record.seed = seed;
    record.parameters = state_.computeParameters;
    StageClock clock(record);

    state_.drawCount = 0;
    host_.invalidate(true);
    host_.update();
    const std::time_t start = std::time(nullptr);

    const auto& p = state_.computeParameters;
    state_.runPeopleCount = p.peopleCount;
    state_.runInputCount = p.inputCount;
    state_.runDiseasePosition = p.diseasePosition;
    state_.runDelta = static_cast<double>(p.delta);

    host_.messageBox("computation is beginning:", "");
    auto client = host_.clientSurface();

    // A later run starts like the first: the region is narrowed afresh.
    state_.diseasedStart = 0;
    state_.diseasedEnd = kInitialDiseasedEnd;
    state_.memberAt(2).diseaseHaplotype = 0;
    for (int i = kFounderCount; i < state_.runPeopleCount; ++i) {
        host_.progress("simulating", i - kFounderCount, state_.runPeopleCount - kFounderCount);
        generateOffspring(state_, state_.memberAt(static_cast<std::size_t>(i)));
    }
    clock.mark("simulation");

    // The reference panel does not depend on the run, so with a second
    // thread it is read while the run's files are written. Its errors and
    // warnings still come after those of the files read before it.
    std::vector<Haplotype> panel;
    std::vector<std::string> panelWarnings;
    std::exception_ptr panelError;
    auto readPanel = [&, snps = state_.snpCount()] {
        try {
            readReferencePanel(snps, panel, panelWarnings);
        } catch (...) {
            panelError = std::current_exception();
        }
    };
    std::jthread panelReader;
    if (detectionThreads() > 1) panelReader = std::jthread(readPanel);
    writeMeiosisFile(state_);
    writeGenotypeFile(state_);
    clock.mark("write");
    readChildrenFile(state_);
    readGenotypeFile(state_);
    if (panelReader.joinable()) {
        panelReader.join();
    } else {
        readPanel();
    }
    if (panelError) std::rethrow_exception(panelError);
    state_.referencePanel = std::move(panel);
    state_.warnings.insert(state_.warnings.end(), panelWarnings.begin(), panelWarnings.end());
    clock.mark("read");
    removeFounderHaplotypes(state_);
    state_.sharedAlleleCodes = computeSharedAlleleCodes(state_.genotypedIndividuals, state_.snpCount());

    const int snps = static_cast<int>(state_.snpCount());
    // Detection is the long stage; say so before it starts.
    host_.progress("detecting segments", 0, 1);
    state_.segments = detectSegments(state_, 0, snps, 500, state_.runDelta);
    host_.progress("detecting segments", 1, 1);
    record.detected = state_.segments;
    clock.mark("detection");

    OutputFile result(kResultFile);
    {
        std::string& out = result.buffer();
        out += "diseased_region: ";
        appendInt(out, state_.diseasedStart);
        out += "-->";
        appendInt(out, state_.diseasedEnd);
        out += '\n';
        record.diseasedStart = state_.diseasedStart;
        record.diseasedEnd = state_.diseasedEnd;
    }
    penLine(*client, kGreen, snpX(state_.diseasedStart), 560, snpX(state_.diseasedEnd), 560);
    for (const auto& segment : state_.segments) appendSegmentLine(result.buffer(), segment);

    mergeSegmentsWithinGap(state_);
    state_.mergedSegments = state_.segments;
    record.merged = state_.segments;
    result.write("merging the segments between which the gap is no longer than 1500\n");
    for (const auto& segment : state_.segments) appendSegmentLine(result.buffer(), segment);

    host_.progress("extending", 0, 2);
    extendSegments(state_, 250);
    record.extended250 = state_.segments;
    result.write("4th stage: extend the result: step = 250\n");
    for (const auto& segment : state_.segments) {
        std::string line;
        appendSegmentLine(line, segment);
        *state_.console << line << std::flush;
        result.write(line);
    }
    result.write("5th stage: extend the result: step = 100\n");
    host_.progress("extending", 1, 2);
    extendSegments(state_, 100);
    record.extended100 = state_.segments;
    host_.progress("extending", 2, 2);
    clock.mark("extension");

    PenId red = client->createPen(4, kRed);
    client->selectPen(red);
    for (const auto& segment : state_.segments) {
        appendSegmentLine(result.buffer(), segment);
        client->moveTo(snpX(segment.start), 580);
        client->lineTo(snpX(segment.end), 580);
    }
    client->deletePen(red);

    const Score score = evaluateLongestSegments(state_, result);
    record.score = score;
    client->setTextColor(kRed);
    client->textOut(400, 85, format("precision:%f,recall:%f", score.precision, score.recall));

    const std::time_t end = std::time(nullptr);
    const double minutes = static_cast<double>(end - start) / 60.0;
    result.write("the times is ");
    appendReal(result.buffer(), minutes);
    result.write(" minutes\n");
    result.commit();
    rollback.commit();
    clock.mark("report");
    lastRun_ = std::move(record);
    hasRun_ = true;

    const std::string timeText = format("end,and the time is:%f minutes", minutes);
    host_.messageBox(timeText, "");
    client->setTextColor(kRed);
    client->textOut(650, 85, timeText);
    client.reset();

    host_.invalidate(true);
    host_.update();
}

// ---- Follow-up commands ---------------------------------------------------------

void DozozeveDaza::OnMergeCloseSegments() {
    auto client = host_.clientSurface();
    penLine(*client, kGreen, snpX(state_.diseasedStart), 560, snpX(state_.diseasedEnd), 560);
    PenId red = client->createPen(4, kRed);
    client->selectPen(red);
    const bool merged = joinSegmentsWithin(state_.segments, 3500);
    for (const auto& segment : state_.segments) {
        client->moveTo(snpX(segment.start), 580);
        client->lineTo(snpX(segment.end), 580);
    }
    client->deletePen(red);
    client.reset();
    writeEvaluatedSegmentsFile(state_, kMergeResultFile, "new result after merging segments within distance of 3500 ");
    host_.messageBox(merged ? "the end, and close segments are merged" : "the end, and no segments can be merged",
                     kAppTitle);
}

void DozozeveDaza::OnExtendSegments() {
    auto& segments = state_.segments;
    const long long snps = static_cast<long long>(state_.snpCount());
    bool extended = false;
    const std::size_t count = segments.size();
    for (std::size_t k = 0; k < count; ++k) {
        host_.progress("extending", static_cast<long>(k), static_cast<long>(count));
        Segment& f = segments[k];
        const int s = f.start;
        const int a = static_cast<long long>(s) - 2000 > 0 ? s - 2000 : 0;
        const auto left = detectAffectedSegments(state_, a, s);
        for (auto r = left.rbegin(); r != left.rend(); ++r) {
            if (static_cast<long long>(r->end) + 500 < f.start) break;
            f.start = r->start;
            extended = true;
        }
        const int e = f.end;
        const int b = static_cast<long long>(e) + 2000 > snps ? static_cast<int>(snps) : e + 2000;
        const auto right = detectAffectedSegments(state_, e, b);
        for (const auto& r : right) {
            if (static_cast<long long>(f.end) + 500 < r.start) break;
            f.end = r.end;
            extended = true;
        }
    }
    host_.progress("extending", static_cast<long>(count), static_cast<long>(count));
    joinSegmentsWithin(segments, 500);
    writeEvaluatedSegmentsFile(state_, kExtendResultFile,
                               "new result after extending every valid segment to both ends by 2000");
    host_.messageBox(extended ? "the end, and new valid segments are detected"
                              : "the end, and no new valid egments are detected",
                     kAppTitle);
}

void DozozeveDaza::runGapMatch() {
    auto& zoom = state_.zoomParameters;
    if (zoom.step < 1) {
        host_.messageBox("the step of the gap match must be at least 1 SNP, got " + std::to_string(zoom.step) +
                             "; nothing was searched",
                         kAppTitle);
        return;
    }
    OutputFile file(kGapResultFile);
    bool found = false;
    for (int i = 0; i < zoom.times; ++i) {
        host_.progress("gap match", i, zoom.times);
        // The shifts add up: starts at s, s + u, s + 3u, s + 6u, ...
        zoom.segmentStart = static_cast<int>(static_cast<std::uint32_t>(zoom.segmentStart) +
                                             static_cast<std::uint32_t>(zoom.shiftUnit) * static_cast<std::uint32_t>(i));
        auto result = detectSegments(state_, zoom.segmentStart, zoom.segmentEnd, zoom.step, zoom.d);
        if (result.empty()) continue;
        found = true;
        joinSegmentsWithin(result, 3LL * zoom.step);
        std::string& out = file.buffer();
        out += "gap match result for the ";
        appendInt(out, i + 1);
        out += " time:\n";
        for (const auto& segment : result) {
            state_.gapMatchSegments.push_back(segment);
            state_.mergedSegments.push_back(segment);
            appendSegmentLine(out, segment);
        }
    }
    file.commit();
    host_.messageBox(found ? "new segment found the end" : "no new segment found,the end", kAppTitle);
}

}  // namespace varnock

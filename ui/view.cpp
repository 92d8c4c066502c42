#include "ui/view.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "state/errors.h"
#include "state/results_lock.h"
#include "state/text_io.h"
#include "ui/run_report.h"

namespace varnock {

namespace {

/// A window command holds the results directory's lock while it runs, so
/// that it and a command line (or another window) on the same directory never
/// write into each other's files. A window does not wait: the command is
/// refused with the holder named, and the window stays usable.
class CommandLock : public ResultsLock {
public:
    explicit CommandLock(const RunOptions& options)
        : ResultsLock(options.outDir, "run the command again when it has ended") {}
};

}  // namespace

void StepInput::applyMeiosis() {
    if (!meiosis_ || !meiosisText_) return;
    const std::string& text = *meiosisText_;
    if (text != "map" && text != "interval") {
        throw Error("meiosis model " + varnock::quoted(text) +
                    ": expected map (crossovers along the genetic map) or interval (one draw per SNP interval, as "
                    "earlier runs drew)");
    }
    const int m = meiosis_->interference;
    if (m < 0 || m > 1000) throw Error("interference " + std::to_string(m) + ": expected 0 to 1000");
    if (text == "interval" && m != 4) {
        throw Error("interference " + std::to_string(m) +
                    " goes with the map model (expected the map model, or 4: the interval model repeats earlier "
                    "runs, whose interference is 4)");
    }
    meiosis_->model = text == "interval" ? CrossoverModel::Interval : CrossoverModel::Map;
}

// ---- The view ------------------------------------------------------------------------------

DozozeveDaza::DozozeveDaza(AnalysisState& state, Host& host, const RunOptions& options)
    : state_(state),
      host_(host),
      options_(options),
      meiosis_(options.meiosis),
      stepInput_(state.computeParameters, model_, &meiosis_),
      zoomInGap_(state.zoomParameters) {}

int DozozeveDaza::snpAt(int x) const { return ViewScale(state_.snpCount()).snpAt(x); }

// ---- Paint ------------------------------------------------------------------

void DozozeveDaza::OnDraw(Surface& paint) { paintChromosomeView(paint, host_, state_, records_, view_); }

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
    ++view_.selectionClicks;
    if (view_.selectionClicks == 1) {
        zoom.gapStart = k;
        client->moveTo(x, 576);
        client->lineTo(x, 583);
        client->deletePen(black);
        return;
    }
    if (!hasRun_) {
        // Nothing simulated or detected since the data was opened: a gap
        // match would replace gap_result.txt of an earlier run with a search
        // of no segments, and the zoom would draw a true region that is none.
        host_.messageBox(noRunMessage("the gap match"), kAppTitle);
        view_.selectionClicks = 0;
        return;
    }
    zoom.gapEnd = k;
    // Kept at least 1: a second pick left of (or up to 999 SNPs right of...)
    // the first would give a scale the zoomed picture cannot divide by.
    const int scale = static_cast<int>(std::floor((static_cast<long long>(k) - zoom.gapStart) / 1000.0 + 1.0));
    view_.zoomScale = scale < 1 ? 1 : scale;
    client->moveTo(x, 576);
    client->lineTo(x, 583);
    client->deletePen(black);
    client.reset();
    if (zoom.gapEnd <= zoom.gapStart) {
        // Nothing to zoom into: say why instead of opening an empty picture.
        host_.messageBox(emptyGapMessage(zoom.gapStart, zoom.gapEnd), kAppTitle);
        view_.selectionClicks = 0;
        return;
    }
    state_.zoomSegments = clipSegmentsToGap(state_.mergedSegments, zoom.gapStart, zoom.gapEnd);
    state_.zoomDiseasedRange = clipDiseasedRegionToGap(state_, zoom.gapStart, zoom.gapEnd);
    // The selection is complete whatever the gap match does: a refused or
    // failed search must not leave the next double-click a second pick.
    const bool ok = host_.runDialog(zoomInGap_) == DialogResult::Ok;
    view_.selectionClicks = 0;
    if (!ok) return;
    // An empty stretch (one pick twice, or none made) would search nothing
    // yet replace the last find's files: said instead, and nothing runs.
    if (zoom.segmentEnd <= zoom.segmentStart) {
        host_.messageBox(emptyStretchMessage(zoom.segmentStart, zoom.segmentEnd), kAppTitle);
        return;
    }
    runGapMatch();
}

std::string emptyGapMessage(int gapStart, int gapEnd) {
    return "the gap's end (SNP index " + std::to_string(gapEnd) + ") is " +
           (gapEnd == gapStart ? std::string("its start") : "left of its start (SNP index " + std::to_string(gapStart) + ")") +
           ": a gap is picked by double-clicking its start, then a point to the right of it; pick the start again";
}

std::string emptyStretchMessage(int start, int end) {
    return "the stretch to search, SNP indices " + std::to_string(start) + " to " + std::to_string(end) +
           ", holds no SNP: nothing was searched and gap_result.txt is as it was; pick the stretch's start and end "
           "with two double-clicks in the zoomed picture, then OK";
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

// ---- Menu commands ------------------------------------------------------------------

void DozozeveDaza::OnStartCompute() {
    model_ = state_.diseaseModel;
    if (host_.runDialog(stepInput_) != DialogResult::Ok) return;
    const DiseaseModel& inForce = state_.diseaseModel;
    if (model_.penetrance != inForce.penetrance || model_.phenocopy != inForce.phenocopy ||
        model_.maxMissingAffected != inForce.maxMissingAffected) {
        setDiseaseModel(state_, options_, model_);
    }
    // Converted at every run, as a window in cM depends on the loaded panel;
    // a text that is no window is refused before anything runs.
    if (const auto& window = stepInput_.windowText()) {
        state_.computeParameters.window = parseRunWindow(state_, *window);
        state_.computeParameters.windowAsTyped = *window;
    }
    stepInput_.applyMeiosis();
    state_.meiosisSettings.model = meiosis_.model;
    state_.meiosisSettings.interference = meiosis_.interference;
    const CommandLock lock(options_);
    HostObserver observer(host_, state_, &view_);
    records_.push_back(compute(state_, options_, observer));
    lastRun_ = records_.back().run;
    hasRun_ = true;
    // The repeat line works from any directory: the data's paths absolute.
    RunOptions absolute = options_;
    std::error_code ignored;
    absolute.dataDir = std::filesystem::absolute(options_.dataDir, ignored).lexically_normal().string();
    if (!options_.pedigreeFile.empty()) {
        absolute.pedigreeFile = std::filesystem::absolute(options_.pedigreeFile, ignored).lexically_normal().string();
    }
    noteCommand({repeatOptions(lastRun_, absolute, state_.meiosisSettings, state_.diseaseModel),
                 computeWords(lastRun_.parameters)});
}

void DozozeveDaza::noteCommand(SessionStep step) {
    session_.push_back(std::move(step));
    lastRunCommand_ = sessionCommand(session_);
}

std::string noRunMessage(const std::string& command) {
    return command + " works on the segments of a compute run, but none has run since the data was opened: run "
                     "\"start to compute\" first (the result files of an earlier run are kept as they are)";
}

void DozozeveDaza::OnMergeCloseSegments() {
    const CommandLock lock(options_);
    HostObserver observer(host_, state_, &view_);
    records_.push_back(mergeCloseSegments(state_, options_, observer));
    noteCommand({{}, "merge"});
}

void DozozeveDaza::OnExtendSegments() {
    const CommandLock lock(options_);
    HostObserver observer(host_, state_, &view_);
    records_.push_back(extendSegments2000(state_, options_, observer));
    noteCommand({{}, "extend"});
}

void DozozeveDaza::runGapMatch() {
    const CommandLock lock(options_);
    HostObserver observer(host_, state_, &view_);
    const ZoomParameters asGiven = state_.zoomParameters;  // the search moves the stretch's start
    CommandRecord record = gapMatch(state_, options_, observer);
    // A stopped search changed nothing, so the session's record of what was
    // done (the run panel, the plot, the picture) stays as it was too.
    if (!observer.cancelled()) {
        records_.push_back(std::move(record));
        noteCommand({{}, gapMatchWords(asGiven)});
    }
}

void DozozeveDaza::forgetRuns() {
    view_ = ViewState{};
    records_.clear();
    lastRun_ = RunRecord{};
    lastRunCommand_.clear();
    session_.clear();
    hasRun_ = false;
}

}  // namespace varnock

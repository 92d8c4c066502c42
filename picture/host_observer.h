// Shows what the engine reports on a window-layer host, as the window shows
// it: notes as message boxes, repaints, progress, and the region, segments
// and texts drawn on the host's client area outside paint (pixels put on the
// screen now, until the next erasing repaint). The window uses it on its Qt
// host; the command line on a headless one, whose last repaint is its --svg
// picture.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/observer.h"
#include "picture/chromosome_view.h"
#include "platform/host.h"
#include "state/analysis_state.h"

namespace varnock {

/// The compute run's two texts at the top of the view, and the second also
/// the box at its end.
std::string scoreText(const Score& score);
std::string elapsedTimeText(double minutes);

class HostObserver : public Observer {
public:
    /// `state` gives the panel the lines are drawn to; `view` (when given)
    /// hears that a run began.
    HostObserver(Host& host, const AnalysisState& state, ViewState* view = nullptr)
        : host_(host), state_(state), view_(view) {}
    void runStarted() override;
    void note(std::string_view text, std::string_view caption) override;
    void repaint() override;
    void progress(std::string_view what, long done, long total) override;
    bool cancelRequested() override;
    void regionKnown(int start, int end) override;
    void segmentsChanged(const std::vector<Segment>& segments) override;
    void scored(const Score& score) override;
    void finished(double minutes) override;

    /// Whether the user stopped the command (it then changed nothing).
    bool cancelled() const { return cancelled_; }

private:
    Host& host_;
    const AnalysisState& state_;
    ViewState* view_;
    bool cancelled_ = false;
};

}  // namespace varnock

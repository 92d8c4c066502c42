// What a running command shows: message boxes, repaints, progress and the
// drawing it does on the view outside the paint cycle. The engine reports all
// of it, in order, to one observer; the window's observer draws and shows
// boxes, the command line's prints the texts and records the picture for
// --svg, tests record.
#pragma once

#include <string_view>
#include <vector>

#include "state/analysis_state.h"

namespace varnock {

/// Caption of every message box the program shows.
inline constexpr const char* kAppTitle = "varnock";

/// The two texts a compute run writes at the top of the view.
enum class ResultText {
    Score,        ///< "precision:...,recall:..."
    ElapsedTime,  ///< "end,and the time is:... minutes"
};

class Observer {
public:
    virtual ~Observer() = default;

    /// A modal message box with `text`; `caption` empty means none. The
    /// command waits until it is closed.
    virtual void message(std::string_view /*text*/, std::string_view /*caption*/) {}
    /// The whole view is repainted now, with its background erased.
    virtual void repaint() {}
    /// Long work reports how far it has come (done out of total). Must not
    /// change any result.
    virtual void progress(std::string_view /*what*/, long /*done*/, long /*total*/) {}
    /// Whether the user asked to stop the long work in progress. Polled only
    /// by commands that can stop cleanly (the gap match, between passes);
    /// a command that stops leaves everything as it was before it began.
    virtual bool cancelRequested() { return false; }

    // Drawing on the view outside the paint cycle: pixels put on the screen
    // now, until the next erasing repaint.

    /// The diseased region [start, end] (SNP indices), as a green line.
    virtual void drawDiseasedRegion(int /*start*/, int /*end*/) {}
    /// Segments as red lines on the chromosome bar.
    virtual void drawSegments(const std::vector<Segment>& /*segments*/) {}
    /// One of the run's result texts.
    virtual void drawResultText(ResultText /*which*/, std::string_view /*text*/) {}
};

}  // namespace varnock

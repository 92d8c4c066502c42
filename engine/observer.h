// What a running command reports: notes, repaints, progress, the regions,
// segments and scores it finds. The engine reports all of it, in order, to
// one observer and speaks no screen's language; each front end shows it its
// own way.
#pragma once

#include <string_view>
#include <vector>

#include "pipeline/pipeline.h"
#include "state/analysis_state.h"

namespace varnock {

/// Caption of every message box the program shows.
inline constexpr const char* kAppTitle = "varnock";

/// What a running command reports, as data: the front ends decide how to show
/// it (the window: boxes, a progress dialog and lines drawn on the view; the
/// command line: lines on standard error and a progress bar; tests: a
/// record). Events come in the order the command does its work.
class Observer {
public:
    virtual ~Observer() = default;

    /// A compute run begins; a view counts its paints afresh from here (its
    /// result layer shows from the third).
    virtual void runStarted() {}
    /// A note for the user, with the caption of its box (empty: none). The
    /// command goes on when the note has been acknowledged (a modal box).
    virtual void note(std::string_view /*text*/, std::string_view /*caption*/) {}
    /// What the view shows has changed as a whole: repaint it now, erased.
    virtual void repaint() {}
    /// Long work reports how far it has come (done out of total). Must not
    /// change any result.
    virtual void progress(std::string_view /*what*/, long /*done*/, long /*total*/) {}
    /// Whether the user asked to stop the long work in progress. Polled only
    /// by commands that can stop cleanly (the gap match, between passes);
    /// a command that stops leaves everything as it was before it began.
    virtual bool cancelRequested() { return false; }

    /// The run's true region [start, end] (SNP indices, inclusive), as meiosis
    /// narrowed it, or the region a follow-up command scores against.
    virtual void regionKnown(int /*start*/, int /*end*/) {}
    /// The segments a command has left (the compute run's final stage, or a
    /// follow-up command's).
    virtual void segmentsChanged(const std::vector<Segment>& /*segments*/) {}
    /// The compute run's score of its longest final segment.
    virtual void scored(const Score& /*score*/) {}
    /// The compute run has ended, `minutes` after it began (whole seconds,
    /// as the result file reports them).
    virtual void finished(double /*minutes*/) {}
};

}  // namespace varnock

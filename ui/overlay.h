// Drawing done outside a paint cycle, kept to be drawn again. A window system
// that only lets a widget paint inside its paint event (Qt) records what the
// handlers draw on a "client-area" surface here and replays it before the
// paint handler draws (a repaint without erase paints over what is on the
// screen), until an erasing repaint clears it, as an erase would clear the
// screen.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/recorder.h"

namespace varnock {

class Overlay {
public:
    /// A surface whose calls are kept as one session. Each session starts
    /// with a fresh surface state (default pen, text colour, opaque
    /// background), as every client-area surface does.
    std::unique_ptr<Surface> beginSession();
    void clear() { sessions_.clear(); }
    bool empty() const { return sessions_.empty(); }
    /// Draws every session again, each on a surface from `fresh`.
    void replay(const std::function<std::unique_ptr<Surface>()>& fresh) const;
    /// Every kept call, in order (for tests and diagnostics).
    std::vector<DrawCall> calls() const;

private:
    // A deque keeps each session where it is while later ones are added, so
    // a surface that is still drawing never loses its log.
    std::deque<std::vector<DrawCall>> sessions_;
};

/// Sends recorded calls to `target`, creating fresh pens for the recorded
/// ones. Measurements are not repeated.
void replayCalls(const std::vector<DrawCall>& calls, Surface& target);

}  // namespace varnock

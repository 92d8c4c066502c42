// A picture of what was drawn: replays recorded drawing calls as SVG.
#pragma once

#include <string>
#include <vector>

#include "platform/recorder.h"

namespace varnock {

/// Renders calls[from..] as an SVG document of the given size: lines with
/// their pen's colour and width, texts in the current text colour, filled
/// rectangles. The default pen is black, 1 pixel; the default text colour
/// black.
std::string renderSvg(const std::vector<DrawCall>& calls, std::size_t from, int width, int height,
                      const std::string& title = {});

}  // namespace varnock

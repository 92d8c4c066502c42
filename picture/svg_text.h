// Building SVG text: the elements every picture of this folder draws with,
// and the numbers they print. A picture is a function from results to one
// SVG document; nothing here knows a window.
#pragma once

#include <string>
#include <string_view>

#include "state/numbers.h"  // fixedText, generalText: the numbers pictures print

namespace varnock {

/// A coordinate with at most two decimals and no trailing zeros ("12.5", "3").
std::string svgNumber(double value);

/// Appends SVG elements to `out`.
struct Svg {
    std::string out;

    void rect(double x, double y, double w, double h, std::string_view fill, double opacity = 1.0);
    /// A rectangle with an outline (`fill` "none" for the outline alone).
    void outlined(double x, double y, double w, double h, std::string_view fill, std::string_view stroke,
                  double strokeWidth = 1.0);
    void line(double x1, double y1, double x2, double y2, std::string_view stroke, double width = 1.0,
              const char* dash = nullptr);
    /// Text whose baseline starts (or ends, or centres: `anchor`) at x, y.
    void text(double x, double y, std::string_view content, double size = 12, const char* anchor = "start",
              std::string_view fill = "#212121", bool bold = false);
    void circle(double x, double y, double r, std::string_view fill, std::string_view stroke,
                double strokeWidth = 1.2);
    /// A closed polygon through "x,y x,y ..." points.
    void polygon(std::string_view points, std::string_view fill, std::string_view stroke, double strokeWidth = 1.2);
    /// Opens a group whose hover title is `title` (shown by browsers as a
    /// tooltip); close it with endGroup().
    void group(std::string_view title);
    void endGroup() { out += "</g>\n"; }
};

/// The opening tag of a picture `width` by `height` pixels, with its title,
/// and a white background.
std::string svgHeader(double width, double height, std::string_view title);

}  // namespace varnock

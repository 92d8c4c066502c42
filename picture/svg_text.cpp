/*
 * Builds SVG markup as plain strings. Each shape method appends one finished element to the shared
 * string out, so call order is paint order and later shapes cover earlier ones. Numbers pass
 * through svgNumber, and text content and titles through xmlEscaped. Colours, dash patterns,
 * anchors and point lists are copied as given, so callers must pass them ready for a quoted
 * attribute.
 */
#include "picture/svg_text.h"

#include <cstdio>

#include "state/quoting.h"

namespace varnock {

std::string svgNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    // The fixed two decimals guarantee a point, which stops the zero stripping: 100.00 shrinks to
    // "100." and not to 1.
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    // A tiny negative such as -0.001 prints as -0.00 and is stripped to -0, hence the last test.
    return s == "-0" ? "0" : s;
}

void Svg::rect(double x, double y, double w, double h, std::string_view fill, double opacity) {
    out += "<rect x=\"" + svgNumber(x) + "\" y=\"" + svgNumber(y) + "\" width=\"" + svgNumber(w) + "\" height=\"" +
           svgNumber(h) + "\" fill=\"" + std::string(fill) + "\"";
    // Full opacity is SVG's default, so the attribute is left out.
    if (opacity < 1.0) out += " fill-opacity=\"" + svgNumber(opacity) + "\"";
    out += "/>\n";
}

void Svg::outlined(double x, double y, double w, double h, std::string_view fill, std::string_view stroke,
                   double strokeWidth) {
    out += "<rect x=\"" + svgNumber(x) + "\" y=\"" + svgNumber(y) + "\" width=\"" + svgNumber(w) + "\" height=\"" +
           svgNumber(h) + "\" fill=\"" + std::string(fill) + "\" stroke=\"" + std::string(stroke) +
           "\" stroke-width=\"" + svgNumber(strokeWidth) + "\"/>\n";
}

void Svg::line(double x1, double y1, double x2, double y2, std::string_view stroke, double width, const char* dash) {
    out += "<line x1=\"" + svgNumber(x1) + "\" y1=\"" + svgNumber(y1) + "\" x2=\"" + svgNumber(x2) + "\" y2=\"" +
           svgNumber(y2) + "\" stroke=\"" + std::string(stroke) + "\" stroke-width=\"" + svgNumber(width) + "\"";
    // A null dash gives a solid line.
    if (dash) out += std::string(" stroke-dasharray=\"") + dash + "\"";
    out += "/>\n";
}

void Svg::text(double x, double y, std::string_view content, double size, const char* anchor, std::string_view fill,
               bool bold) {
    out += "<text x=\"" + svgNumber(x) + "\" y=\"" + svgNumber(y) + "\" font-size=\"" + svgNumber(size) +
           "\" text-anchor=\"" + anchor + "\" fill=\"" + std::string(fill) + "\"";
    if (bold) out += " font-weight=\"bold\"";
    out += ">" + xmlEscaped(content) + "</text>\n";
}

void Svg::circle(double x, double y, double r, std::string_view fill, std::string_view stroke, double strokeWidth) {
    out += "<circle cx=\"" + svgNumber(x) + "\" cy=\"" + svgNumber(y) + "\" r=\"" + svgNumber(r) + "\" fill=\"" +
           std::string(fill) + "\" stroke=\"" + std::string(stroke) + "\" stroke-width=\"" + svgNumber(strokeWidth) +
           "\"/>\n";
}

void Svg::polygon(std::string_view points, std::string_view fill, std::string_view stroke, double strokeWidth) {
    // The points arrive already formatted and do not pass through svgNumber.
    out += "<polygon points=\"" + std::string(points) + "\" fill=\"" + std::string(fill) + "\" stroke=\"" +
           std::string(stroke) + "\" stroke-width=\"" + svgNumber(strokeWidth) + "\"/>\n";
}

// Leaves the g element open: the caller adds the shapes the title covers, then must close it.
void Svg::group(std::string_view title) { out += "<g><title>" + xmlEscaped(title) + "</title>\n"; }

std::string svgHeader(double width, double height, std::string_view title) {
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + svgNumber(width) + "\" height=\"" +
                      svgNumber(height) + "\" viewBox=\"0 0 " + svgNumber(width) + " " + svgNumber(height) +
                      "\" font-family=\"DejaVu Sans, Arial, sans-serif\">\n";
    svg += "<title>" + xmlEscaped(title) + "</title>\n";
    // Comes first so that the white background lies beneath everything drawn later; the svg
    // element itself stays open for the caller to close.
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    return svg;
}

}  // namespace varnock

/*
 * Replays part of the drawing log as SVG text while tracking what a surface would remember: the
 * selected pen, the text colour and the current point. This state starts from defaults at `from`,
 * so a pen or colour set earlier in the log has no effect on the picture. Paint and client calls
 * are treated alike and written in log order, so later shapes cover earlier ones.
 */
#include "platform/svg.h"

#include <cstdio>
#include <map>

#include "state/text_io.h"

namespace varnock {

namespace {

std::string rgb(Color c) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

}  // namespace

std::string renderSvg(const std::vector<DrawCall>& calls, std::size_t from, int width, int height,
                      const std::string& title) {
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
                      std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " +
                      std::to_string(height) + "\">\n";
    if (!title.empty()) svg += "<title>" + xmlEscaped(title) + "</title>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    struct Pen {
        Color color;
        int width;
    };
    std::map<PenId, Pen> pens;
    Pen pen{kBlack, 1};
    Color textColor = kBlack;
    int x = 0, y = 0;
    for (std::size_t i = from; i < calls.size(); ++i) {
        const DrawCall& c = calls[i];
        switch (c.op) {
            case DrawCall::Op::CreatePen: pens[c.a] = Pen{c.color, c.b}; break;
            case DrawCall::Op::SelectPen:
                // An id with no CreatePen in the replayed part leaves the current pen in force.
                if (auto it = pens.find(c.a); it != pens.end()) pen = it->second;
                break;
            // Nothing to undo: `pen` is a copy, and lines already written carry their own colour
            // and width.
            case DrawCall::Op::DeletePen: break;
            case DrawCall::Op::MoveTo:
                x = c.a;
                y = c.b;
                break;
            case DrawCall::Op::LineTo:
                svg += "<line x1=\"" + std::to_string(x) + "\" y1=\"" + std::to_string(y) + "\" x2=\"" +
                       std::to_string(c.a) + "\" y2=\"" + std::to_string(c.b) + "\" stroke=\"" + rgb(pen.color) +
                       "\" stroke-width=\"" + std::to_string(pen.width) + "\"/>\n";
                // The end becomes the new current point, so a move to (0,0) and lines to (10,0)
                // and (10,5) give two joined segments.
                x = c.a;
                y = c.b;
                break;
            case DrawCall::Op::TextOut:
                // Text is placed by its top-left corner, as the window does.
                svg += "<text x=\"" + std::to_string(c.a) + "\" y=\"" + std::to_string(c.b) +
                       "\" dominant-baseline=\"hanging\" font-family=\"sans-serif\" font-size=\"13\" fill=\"" +
                       rgb(textColor) + "\">" + xmlEscaped(c.text) + "</text>\n";
                break;
            case DrawCall::Op::SetTextColor: textColor = c.color; break;
            case DrawCall::Op::FillRect:
                // The call holds edges while SVG wants a size: left 10 and right 30 give width 20.
                svg += "<rect x=\"" + std::to_string(c.a) + "\" y=\"" + std::to_string(c.b) + "\" width=\"" +
                       std::to_string(c.c - c.a) + "\" height=\"" + std::to_string(c.d - c.b) + "\" fill=\"" +
                       rgb(c.color) + "\"/>\n";
                break;
            case DrawCall::Op::SetTransparent:
            case DrawCall::Op::TextExtent: break;
        }
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace varnock

/*
 * Translates drawing calls into QPainter calls on a painter held by reference, which must outlive
 * the surface. Pens are kept by id, and the selected pen, text colour and position are held here
 * and handed to the painter only when something is drawn. Lines and text each set the painter's
 * pen first, so neither inherits the other's colour.
 */
#include "ui/qt/painter_surface.h"

#include <QFontMetrics>
#include <QString>

namespace varnock::qt {

namespace {

QString toQString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QPen solidPen(int width, const QColor& color) {
    QPen pen(color);
    // Qt treats width 0 as a cosmetic pen that ignores scaling, so anything below 1 becomes 1.
    pen.setWidth(width < 1 ? 1 : width);
    pen.setStyle(Qt::SolidLine);
    // Wide pens end round, as wide solid pens of the original drawing layer do.
    pen.setCapStyle(width > 1 ? Qt::RoundCap : Qt::SquareCap);
    return pen;
}

}  // namespace

QColor toQColor(Color color) { return QColor(color.r, color.g, color.b); }

PainterSurface::PainterSurface(QPainter& painter) : painter_(painter), current_(solidPen(1, Qt::black)) {}

PenId PainterSurface::createPen(int width, Color color) {
    const PenId id = nextPen_++;
    pens_[id] = solidPen(width, toQColor(color));
    return id;
}

void PainterSurface::selectPen(PenId pen) {
    // An unknown id leaves the current pen selected.
    if (auto it = pens_.find(pen); it != pens_.end()) current_ = it->second;
}

// current_ is a copy, so deleting the selected pen does not affect later lines.
void PainterSurface::deletePen(PenId pen) { pens_.erase(pen); }

void PainterSurface::moveTo(int x, int y) { position_ = QPoint(x, y); }

void PainterSurface::lineTo(int x, int y) {
    painter_.setPen(current_);
    painter_.drawLine(position_, QPoint(x, y));
    // The end point becomes the next start, so successive calls draw a connected path.
    position_ = QPoint(x, y);
}

void PainterSurface::textOut(int x, int y, std::string_view text) {
    const QString s = toQString(text);
    const QFontMetrics metrics = painter_.fontMetrics();
    // (x, y) is the text's top-left corner, not its baseline.
    if (!transparent_) {
        painter_.fillRect(QRect(x, y, metrics.horizontalAdvance(s), metrics.height()), Qt::white);
    }
    painter_.setPen(textColor_);
    painter_.drawText(QPoint(x, y + metrics.ascent()), s);
}

void PainterSurface::setTextColor(Color color) { textColor_ = toQColor(color); }

void PainterSurface::setTransparentBackground() { transparent_ = true; }

void PainterSurface::fillSolidRect(int left, int top, int right, int bottom, Color color) {
    // Right and bottom are exclusive, but QRect's two-point constructor includes both corners:
    // left 10 and right 15 fill columns 10 to 14.
    painter_.fillRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), toQColor(color));
}

Size PainterSurface::textExtent(std::string_view text) {
    const QFontMetrics metrics = painter_.fontMetrics();
    return Size{metrics.horizontalAdvance(toQString(text)), metrics.height()};
}

}  // namespace varnock::qt

// The window layer's drawing surface on a QPainter, with the state a drawing
// surface keeps between calls: the selected pen, the current position, the
// text colour and the background mode.
#pragma once

#include <map>

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QPoint>

#include "platform/host.h"

namespace varnock::qt {

QColor toQColor(Color color);

class PainterSurface : public Surface {
public:
    explicit PainterSurface(QPainter& painter);
    PenId createPen(int width, Color color) override;
    void selectPen(PenId pen) override;
    void deletePen(PenId pen) override;
    void moveTo(int x, int y) override;
    void lineTo(int x, int y) override;
    void textOut(int x, int y, std::string_view text) override;
    void setTextColor(Color color) override;
    void setTransparentBackground() override;
    void fillSolidRect(int left, int top, int right, int bottom, Color color) override;
    Size textExtent(std::string_view text) override;

private:
    QPainter& painter_;
    std::map<PenId, QPen> pens_;
    PenId nextPen_ = 1;
    QPen current_;
    QPoint position_;
    QColor textColor_ = Qt::black;
    bool transparent_ = false;
};

}  // namespace varnock::qt

#include "ui/qt/canvas.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>

#include "ui/qt/painter_surface.h"

namespace varnock::qt {

namespace {

/// Passes every call on to a recording surface and asks for a repaint after
/// each drawing call, so what a long command draws shows at the next turn of
/// the event loop.
class SchedulingSurface : public Surface {
public:
    SchedulingSurface(std::unique_ptr<Surface> inner, QWidget* widget) : inner_(std::move(inner)), widget_(widget) {}
    PenId createPen(int width, Color color) override { return inner_->createPen(width, color); }
    void selectPen(PenId pen) override { inner_->selectPen(pen); }
    void deletePen(PenId pen) override { inner_->deletePen(pen); }
    void moveTo(int x, int y) override { inner_->moveTo(x, y); }
    void lineTo(int x, int y) override { drew([&] { inner_->lineTo(x, y); }); }
    void textOut(int x, int y, std::string_view text) override { drew([&] { inner_->textOut(x, y, text); }); }
    void setTextColor(Color color) override { inner_->setTextColor(color); }
    void setTransparentBackground() override { inner_->setTransparentBackground(); }
    void fillSolidRect(int l, int t, int r, int b, Color color) override {
        drew([&] { inner_->fillSolidRect(l, t, r, b, color); });
    }
    Size textExtent(std::string_view text) override {
        // Measured with the widget's font, as the picture will be drawn.
        const QFontMetrics metrics(widget_->font());
        inner_->textExtent(text);
        return Size{metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))),
                    metrics.height()};
    }

private:
    template <typename Draw>
    void drew(Draw draw) {
        draw();
        widget_->update();
    }
    std::unique_ptr<Surface> inner_;
    QWidget* widget_;
};

}  // namespace

Canvas::Canvas(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

std::unique_ptr<Surface> Canvas::clientSurface() {
    if (painting_) return std::make_unique<PainterSurface>(*painting_);
    return std::make_unique<SchedulingSurface>(overlay_.beginSession(), this);
}

void Canvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // What was drawn outside paint events is pixels already on the screen: a
    // paint without erase draws over them, so they go under the paint
    // handler's picture, never on top of it.
    overlay_.replay([&] { return std::make_unique<PainterSurface>(painter); });
    painting_ = &painter;
    if (onPaint) {
        PainterSurface surface(painter);
        onPaint(surface);
    }
    painting_ = nullptr;
    if (!notice_.isEmpty()) {
        // Above the axis, where the view itself draws nothing; a long reason
        // (a path, a file's line) wraps within the view's width.
        painter.setPen(QColor(160, 0, 0));
        painter.drawText(noticeArea(), Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap | Qt::TextWrapAnywhere,
                         notice_);
    }
}

QRect Canvas::noticeArea() const { return QRect(10, 10, std::max(100, std::min(width(), 1280) - 20), 130); }

void Canvas::setNotice(const QString& notice) {
    if (notice == notice_) return;
    notice_ = notice;
    update();
}

void Canvas::dispatch(const PointHandler& handler, QMouseEvent* event) {
    if (!handler) return;
    const QPoint p = event->position().toPoint();
    if (guard) {
        guard([&] { handler(p.x(), p.y()); });
    } else {
        handler(p.x(), p.y());
    }
}

void Canvas::mouseMoveEvent(QMouseEvent* event) { dispatch(onMouseMove, event); }

void Canvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) dispatch(onRightPress, event);
}

void Canvas::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dispatch(onDoubleClick, event);
}

}  // namespace varnock::qt

// A widget whose picture comes from a handler written against the window
// layer: whatever was drawn outside paint events (the overlay) is drawn
// first, as pixels already on the screen, and the paint handler draws over
// it on every paint event. Pointer events go to handlers as client
// coordinates.
#pragma once

#include <functional>
#include <memory>

#include <QString>
#include <QWidget>

#include "platform/host.h"
#include "ui/overlay.h"

namespace varnock::qt {

class Canvas : public QWidget {
public:
    using PointHandler = std::function<void(int x, int y)>;
    /// Runs a handler; the application catches errors there and reports them.
    using Guard = std::function<void(const std::function<void()>&)>;

    explicit Canvas(QWidget* parent = nullptr);

    std::function<void(Surface&)> onPaint;
    PointHandler onMouseMove, onRightPress, onDoubleClick;
    Guard guard;

    /// A surface on the client area. Inside a paint event it draws straight
    /// onto the picture being painted; outside, it draws into the overlay and
    /// schedules a repaint.
    std::unique_ptr<Surface> clientSurface();
    Overlay& overlay() { return overlay_; }
    /// A line of text over the picture (what is missing when nothing is
    /// loaded); empty for none.
    void setNotice(const QString& notice);
    const QString& notice() const { return notice_; }
    /// Where the notice is drawn, wrapped: above the axis, within the view.
    QRect noticeArea() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void dispatch(const PointHandler& handler, QMouseEvent* event);

    Overlay overlay_;
    QString notice_;
    class QPainter* painting_ = nullptr;
};

}  // namespace varnock::qt

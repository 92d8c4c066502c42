// The track view and the pedigree view: tabs beside the chromosome view that
// draw picture/'s track and pedigree pictures. The track view fills its
// width at any size, zooms (the wheel, a range typed, or a range dragged on
// the axis), pans (dragging the rows, the arrow keys), goes to the true
// region or the longest segment, and reads out what lies under the pointer.
// Clicking a member in the pedigree highlights their rows in the tracks.
#pragma once

#include <cstddef>
#include <functional>

#include <QWidget>

#include "picture/pedigree.h"
#include "picture/tracks.h"

class QLabel;
class QLineEdit;
class QScrollArea;

namespace varnock::qt {

class TrackCanvas : public QWidget {
public:
    explicit TrackCanvas(QWidget* parent = nullptr);
    /// New rows; the stretch shown stays when the panel is the same, else
    /// the whole chromosome is shown.
    void setTracks(TrackSet set);
    const TrackSet& tracks() const { return set_; }
    const TrackViewport& viewport() const { return viewport_; }
    /// Shows [fromBp, toBp], limited to the chromosome.
    void showRange(double fromBp, double toBp);
    void showWhole();
    /// Zooms by `factor` (above 1 in) around bp `centre`.
    void zoom(double factor, double centre);
    void setHighlight(std::size_t member);
    /// Told the read-out under the pointer, and the stretch after each move.
    std::function<void(const QString&)> onReadout;
    std::function<void()> onRangeChanged;

protected:
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    TrackLayout layout() const;
    void changed();
    TrackSet set_;
    TrackViewport viewport_;
    enum class Drag { None, Pan, Range } drag_ = Drag::None;
    double dragStartX_ = 0, dragFromBp_ = 0, dragToBp_ = 0, dragNowX_ = 0;
};

/// The track tab: a row of controls over the scrolling canvas.
class TrackTab : public QWidget {
public:
    explicit TrackTab(QWidget* parent = nullptr);
    TrackCanvas* canvas() const { return canvas_; }
    QLineEdit* rangeField() const { return range_; }
    /// Goes to the true region / the longest segment, with a margin on each side.
    void showTrueRegion();
    void showLongest();
    /// Reads "A-B" (bp, or with a unit: 61.2-64.1 Mb, 500-900 kb) from the field.
    bool applyRange(const QString& text);
    std::function<void(const QString&)> onReadout;

private:
    void showSegment(const Segment& s);
    TrackCanvas* canvas_;
    QLineEdit* range_;
    QLabel* readout_;
};

/// The pedigree tab's picture; a click on a member picks them.
class PedigreeCanvas : public QWidget {
public:
    explicit PedigreeCanvas(QWidget* parent = nullptr);
    void setDrawing(PedigreeDrawing drawing);
    const PedigreeDrawing& drawing() const { return drawing_; }
    std::function<void(std::size_t)> onMemberClicked;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    PedigreeDrawing drawing_;
};

}  // namespace varnock::qt

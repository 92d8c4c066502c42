/*
 * Shows the track and pedigree pictures as widgets and turns pointer, wheel, key and typed input
 * into moves of the stretch shown. Zooms, pans, typed ranges and jumps to a segment all end in
 * showRange(), which enforces the limits, and then in changed(), which refits the height, repaints
 * and tells the tab to rewrite its range field. The layout is not cached but worked out from the
 * tracks and the current width when needed, so painting and pointer handling share one geometry.
 * The pedigree canvas stands apart and only reports clicks through its callback.
 */
#include "ui/qt/track_view.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace varnock::qt {

namespace {

/// The narrowest stretch shown: a few SNPs' worth still reads.
constexpr double kNarrowestBp = 200;

// Parses the SVG anew on each call and stretches it to fill `where`, so the rectangle needs the
// picture's own proportions.
void renderSvg(QPainter& painter, const std::string& svg, const QRectF& where) {
    QSvgRenderer renderer(QByteArray::fromStdString(svg));
    renderer.render(&painter, where);
}

}  // namespace

TrackCanvas::TrackCanvas(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("trackCanvas"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Promises Qt that paintEvent() covers every pixel, so its white fill has to stay.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Fills in the width on a copy; viewport_.width itself is not kept current, so use this for
// geometry. It hides QWidget::layout().
TrackLayout TrackCanvas::layout() const {
    TrackViewport v = viewport_;
    v.width = width();
    return layoutTracks(set_, v);
}

void TrackCanvas::setTracks(TrackSet set) {
    // Has to be compared before set_ is overwritten by the move below.
    const bool samePanel = set.positions == set_.positions;
    set_ = std::move(set);
    if (!samePanel) {
        viewport_.fromBp = set_.firstBp();
        viewport_.toBp = set_.lastBp();
    }
    changed();
}

// Keeps the middle of the request, fits the span, then slides the stretch inside the chromosome
// without narrowing it. On 1,000 to 101,000 bp, a request for 0 to 20,000 shows 1,000 to 21,000,
// and 5,000 to 5,050 widens to 4,925 to 5,125. The upper limit is at least lo + 1, so the span
// cannot become zero, and the inner min() keeps the clamp valid on a chromosome shorter than
// kNarrowestBp.
void TrackCanvas::showRange(double fromBp, double toBp) {
    if (toBp < fromBp) std::swap(fromBp, toBp);
    const double lo = set_.firstBp(), hi = std::max(set_.lastBp(), lo + 1);
    double span = std::clamp(toBp - fromBp, std::min(kNarrowestBp, hi - lo), hi - lo);
    double from = std::clamp((fromBp + toBp) / 2 - span / 2, lo, hi - span);
    viewport_.fromBp = from;
    viewport_.toBp = from + span;
    changed();
}

void TrackCanvas::showWhole() { showRange(set_.firstBp(), set_.lastBp()); }

// `centre` keeps its relative place unless showRange() has to adjust the result: 1,000 to 5,000
// zoomed by 2 around 2,000 gives 1,500 to 3,500, with 2,000 still a quarter of the way along.
// `factor` must be above zero.
void TrackCanvas::zoom(double factor, double centre) {
    const double from = centre - (centre - viewport_.fromBp) / factor;
    const double to = centre + (viewport_.toBp - centre) / factor;
    showRange(from, to);
}

void TrackCanvas::setHighlight(std::size_t member) {
    viewport_.highlightMember = member;
    update();
}

// The minimum height is what makes the surrounding scroll area scroll when the rows do not fit.
void TrackCanvas::changed() {
    setMinimumHeight(static_cast<int>(std::ceil(layout().height)));
    update();
    if (onRangeChanged) onRangeChanged();
}

void TrackCanvas::resizeEvent(QResizeEvent*) { setMinimumHeight(static_cast<int>(std::ceil(layout().height))); }

void TrackCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    TrackViewport v = viewport_;
    v.width = width();
    const TrackLayout l = layoutTracks(set_, v);
    renderSvg(painter, tracksSvg(set_, v), QRectF(0, 0, std::max<double>(width(), l.right + 16), l.height));
    if (drag_ == Drag::Range) {
        const double a = std::min(dragStartX_, dragNowX_), b = std::max(dragStartX_, dragNowX_);
        painter.fillRect(QRectF(a, 0, b - a, height()), QColor(2, 136, 209, 40));
    }
}

void TrackCanvas::wheelEvent(QWheelEvent* event) {
    if (set_.empty()) return;
    // One wheel notch is 120 units, so a notch up zooms by 1.25, a notch down by 0.8, and finer
    // devices give fractions of a step.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) return;
    const TrackLayout l = layout();
    const double x = std::clamp(event->position().x(), l.left, l.right);
    zoom(std::pow(1.25, steps), l.bpAt(x));
    event->accept();
}

void TrackCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || set_.empty()) return;
    const TrackLayout l = layout();
    dragStartX_ = dragNowX_ = event->position().x();
    // Pans are measured from the range at the press, so rounding and limits met on the way do not
    // add up.
    dragFromBp_ = viewport_.fromBp;
    dragToBp_ = viewport_.toBp;
    // On the axis (above the rows) a drag picks a stretch; on the rows it pans.
    drag_ = event->position().y() < l.top - 6 ? Drag::Range : Drag::Pan;
}

void TrackCanvas::mouseMoveEvent(QMouseEvent* event) {
    const TrackLayout l = layout();
    const QPointF p = event->position();
    if (drag_ == Drag::Pan) {
        // If 1,000,000 bp spanned 500 pixels at the press, a pixel is 2,000 bp, and dragging 50
        // pixels to the right moves the stretch back by 100,000 bp.
        const double bpPerPixel = (dragToBp_ - dragFromBp_) / (l.right - l.left);
        const double shift = (dragStartX_ - p.x()) * bpPerPixel;
        showRange(dragFromBp_ + shift, dragToBp_ + shift);
    } else if (drag_ == Drag::Range) {
        dragNowX_ = std::clamp(p.x(), l.left, l.right);
        update();
    }
    if (onReadout) onReadout(QString::fromStdString(trackReadout(set_, l, p.x(), p.y())));
}

void TrackCanvas::mouseReleaseEvent(QMouseEvent*) {
    // A movement of 3 pixels or less counts as a click and leaves the range alone. Dragging
    // leftwards works too, as showRange() swaps reversed ends.
    if (drag_ == Drag::Range && std::abs(dragNowX_ - dragStartX_) > 3) {
        const TrackLayout l = layout();
        showRange(l.bpAt(std::clamp(dragStartX_, l.left, l.right)), l.bpAt(dragNowX_));
    }
    drag_ = Drag::None;
    update();
}

void TrackCanvas::keyPressEvent(QKeyEvent* event) {
    const double span = viewport_.toBp - viewport_.fromBp;
    switch (event->key()) {
        case Qt::Key_Left: showRange(viewport_.fromBp - span / 5, viewport_.toBp - span / 5); break;
        case Qt::Key_Right: showRange(viewport_.fromBp + span / 5, viewport_.toBp + span / 5); break;
        case Qt::Key_Plus:
        case Qt::Key_Equal: zoom(2, (viewport_.fromBp + viewport_.toBp) / 2); break;
        case Qt::Key_Minus: zoom(0.5, (viewport_.fromBp + viewport_.toBp) / 2); break;
        default: QWidget::keyPressEvent(event);
    }
}

TrackTab::TrackTab(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("trackTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* controls = new QHBoxLayout;
    auto button = [this, controls](const QString& text, const QString& name, const QString& tip) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setToolTip(tip);
        controls->addWidget(b);
        return b;
    };
    range_ = new QLineEdit(this);
    range_->setObjectName(QStringLiteral("trackRange"));
    range_->setPlaceholderText(QStringLiteral("range, e.g. 61.2-64.1 Mb"));
    range_->setToolTip(QStringLiteral("The stretch shown: two positions in bp, or with a unit (Mb, kb); Enter goes there"));
    controls->addWidget(new QLabel(QStringLiteral("Show:"), this));
    controls->addWidget(range_, 1);
    canvas_ = new TrackCanvas;
    QPushButton* whole = button(QStringLiteral("Whole chromosome"), QStringLiteral("trackWhole"), QStringLiteral("Show the whole chromosome"));
    QPushButton* truth = button(QStringLiteral("True region"), QStringLiteral("trackTrueRegion"),
                                QStringLiteral("Go to the simulation's true region"));
    QPushButton* longest = button(QStringLiteral("Longest segment"), QStringLiteral("trackLongest"),
                                  QStringLiteral("Go to the longest segment the last command left"));
    QPushButton* in = button(QStringLiteral("+"), QStringLiteral("trackZoomIn"), QStringLiteral("Zoom in (also the wheel, or drag a stretch on the axis)"));
    QPushButton* out = button(QStringLiteral("\u2212"), QStringLiteral("trackZoomOut"), QStringLiteral("Zoom out"));
    connect(whole, &QPushButton::clicked, this, [this] { canvas_->showWhole(); });
    connect(truth, &QPushButton::clicked, this, [this] { showTrueRegion(); });
    connect(longest, &QPushButton::clicked, this, [this] { showLongest(); });
    connect(in, &QPushButton::clicked, this, [this] {
        canvas_->zoom(2, (canvas_->viewport().fromBp + canvas_->viewport().toBp) / 2);
    });
    connect(out, &QPushButton::clicked, this, [this] {
        canvas_->zoom(0.5, (canvas_->viewport().fromBp + canvas_->viewport().toBp) / 2);
    });
    connect(range_, &QLineEdit::returnPressed, this, [this] { applyRange(range_->text()); });
    layout->addLayout(controls);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("trackScroll"));
    // The scroll area takes ownership of the canvas, which was created without a parent.
    scroll->setWidget(canvas_);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the picture fits the width
    layout->addWidget(scroll, 1);
    readout_ = new QLabel(this);
    readout_->setObjectName(QStringLiteral("trackReadout"));
    readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    readout_->setText(QStringLiteral("Point at a row to read the member, the position and the founder."));
    layout->addWidget(readout_);
    canvas_->onReadout = [this](const QString& text) {
        if (!text.isEmpty()) readout_->setText(text);
        if (onReadout) onReadout(text);
    };
    canvas_->onRangeChanged = [this] {
        const TrackViewport& v = canvas_->viewport();
        // Four decimals of a Mb are steps of 100 bp. setText() does not emit returnPressed, so
        // this cannot loop back into applyRange().
        range_->setText(QStringLiteral("%1-%2 Mb").arg(v.fromBp / 1e6, 0, 'f', 4).arg(v.toBp / 1e6, 0, 'f', 4));
    };
}

// `end` is exclusive: start 10 and end 20 span positions[10] to positions[19]. The margin is 15%
// of the length but at least 1,000 bp, so a segment of one SNP still asks for a 2,000 bp stretch.
void TrackTab::showSegment(const Segment& s) {
    const TrackSet& set = canvas_->tracks();
    if (set.empty()) return;
    const int n = static_cast<int>(set.positions.size());
    const double a = set.positions[static_cast<std::size_t>(std::clamp(s.start, 0, n - 1))];
    const double b = set.positions[static_cast<std::size_t>(std::clamp(s.end - 1, 0, n - 1))];
    const double margin = std::max((b - a) * 0.15, 1000.0);
    canvas_->showRange(a - margin, b + margin);
}

void TrackTab::showTrueRegion() {
    if (canvas_->tracks().trueRegion) showSegment(*canvas_->tracks().trueRegion);
}

void TrackTab::showLongest() {
    if (canvas_->tracks().longest) showSegment(*canvas_->tracks().longest);
}

bool TrackTab::applyRange(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^\\s*([0-9.,]+)\\s*(?:-|\u2013|\\.\\.)\\s*([0-9.,]+)\\s*(mb|kb|bp)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = form.match(text);
    if (!match.hasMatch()) return false;
    bool ok1 = false, ok2 = false;
    double a = match.captured(1).remove(QLatin1Char(',')).toDouble(&ok1);
    double b = match.captured(2).remove(QLatin1Char(',')).toDouble(&ok2);
    if (!ok1 || !ok2) return false;
    const QString unit = match.captured(3).toLower();
    const double scale = unit == QStringLiteral("mb") ? 1e6 : unit == QStringLiteral("kb") ? 1e3 : 1;
    canvas_->showRange(a * scale, b * scale);
    return true;
}

PedigreeCanvas::PedigreeCanvas(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pedigreeCanvas"));
    setCursor(Qt::PointingHandCursor);
}

void PedigreeCanvas::setDrawing(PedigreeDrawing drawing) {
    drawing_ = std::move(drawing);
    setMinimumSize(static_cast<int>(std::ceil(drawing_.width)), static_cast<int>(std::ceil(drawing_.height)));
    update();
}

void PedigreeCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    renderSvg(painter, drawing_.svg, QRectF(0, 0, drawing_.width, drawing_.height));
}

void PedigreeCanvas::mousePressEvent(QMouseEvent* event) {
    // The picture is painted unscaled from the origin, so widget coordinates serve directly as
    // drawing coordinates. Member 0 is valid; a negative result means no member was hit.
    const long long member = drawing_.memberAt(event->position().x(), event->position().y());
    if (member >= 0 && onMemberClicked) onMemberClicked(static_cast<std::size_t>(member));
}

}  // namespace varnock::qt

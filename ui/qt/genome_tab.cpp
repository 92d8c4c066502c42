/*
 * Shows the results of a genome-wide run as a picture above a sortable table of regions, and links
 * the two. GenomeTab owns the result set and fills the table. The canvas gets only a pointer to
 * that set, so the set must outlive its use there. The canvas keeps a viewport, asks
 * genomeViewSvg() for the picture at that viewport, and takes its own height from the picture's
 * size. A click on a row finds the region by the index stored in the row, moves the canvas to it
 * and calls onRegionPicked.
 */
#include "ui/qt/genome_tab.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QSvgRenderer>
#include <QTableWidget>
#include <QVBoxLayout>

namespace varnock::qt {

namespace {

/// The height the picture needs at `viewport`: read from the SVG it draws.
double pictureHeight(const GenomeResultSet& set, const GenomeViewport& viewport) {
    // paintEvent() draws the same genomeViewSvg() output, so the height reserved here is the
    // height that gets painted.
    QSvgRenderer renderer(QByteArray::fromStdString(genomeViewSvg(set, viewport)));
    return renderer.defaultSize().height();
}

/// QTableWidgetItem sorts by its display text; this one by its number.
class NumberItem : public QTableWidgetItem {
public:
    // The text is what the cell shows and `value` is what it sorts by. As text "10.0000" would
    // come before "9.0000"; as numbers 9 comes first.
    NumberItem(const QString& text, double value) : QTableWidgetItem(text), value_(value) {
        setFlags(flags() & ~Qt::ItemIsEditable);
        setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    bool operator<(const QTableWidgetItem& other) const override {
        const auto* number = dynamic_cast<const NumberItem*>(&other);
        // A neighbour that is not a NumberItem has no number to compare, so the order falls back
        // to the display text.
        return number ? value_ < number->value_ : QTableWidgetItem::operator<(other);
    }

private:
    double value_;
};

// The order must match the header labels set in the GenomeTab constructor. kColumns comes last, so
// it equals the number of columns; a new column goes before it and needs a label too.
enum Column { kChrom, kStartBp, kEndBp, kStartCm, kEndCm, kLength, kSnps, kP, kLow, kHigh, kColumns };

}  // namespace

GenomeCanvas::GenomeCanvas(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("genomeCanvas"));
    // Qt no longer clears the background before a paint, so paintEvent() has to cover the whole
    // widget itself, which its white fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Keeps the pointer and makes no copy. Null is allowed: fit() then asks for no height and
// paintEvent() draws the hint text instead.
void GenomeCanvas::setResults(const GenomeResultSet* set) {
    set_ = set;
    showWhole();
}

void GenomeCanvas::showWhole() {
    viewport_ = GenomeViewport{};
    fit();
}

void GenomeCanvas::showRegion(int index) {
    if (!set_) return;
    viewport_ = focusOn(*set_, index, width());
    fit();
}

// Each change of viewport ends here. The width is held at 400 or more, so a canvas 250 wide gets a
// picture for 400 and one 900 wide gets 900. The minimum height makes the surrounding scroll area
// scroll vertically when the picture is taller than the space it has.
void GenomeCanvas::fit() {
    viewport_.width = std::max(400, width());
    setMinimumHeight(set_ ? static_cast<int>(std::ceil(pictureHeight(*set_, viewport_))) : 0);
    update();
}

void GenomeCanvas::resizeEvent(QResizeEvent*) {
    // fit() changes the minimum height, which can itself cause a resize. Comparing the clamped
    // widths ends that loop and skips needless work: going from 300 to 350 gives 400 both times,
    // so nothing is redone.
    if (set_ && viewport_.width != std::max(400, width())) fit();
}

void GenomeCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!set_) {
        painter.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignLeft | Qt::AlignTop,
                         QStringLiteral("File > Open results... shows the results directory of a genome-wide run "
                                        "(varnock --genome, varnock detect --genome) here."));
        return;
    }
    const std::string svg = genomeViewSvg(*set_, viewport_);
    QSvgRenderer renderer(QByteArray::fromStdString(svg));
    // Drawn at the picture's own size from the top left corner. Without the target rectangle the
    // renderer would stretch the picture over the whole widget.
    renderer.render(&painter, QRectF(QPointF(0, 0), renderer.defaultSize()));
}

GenomeTab::GenomeTab(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("genomeTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* controls = new QHBoxLayout;
    note_ = new QLabel(QStringLiteral("No genome-wide results open."), this);
    note_->setObjectName(QStringLiteral("genomeNote"));
    note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    whole_ = new QPushButton(QStringLiteral("Whole genome"), this);
    whole_->setObjectName(QStringLiteral("genomeWhole"));
    whole_->setToolTip(QStringLiteral("Show every chromosome again"));
    whole_->setEnabled(false);
    controls->addWidget(note_, 1);
    controls->addWidget(whole_);
    layout->addLayout(controls);

    canvas_ = new GenomeCanvas;
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("genomeScroll"));
    scroll->setWidget(canvas_);
    // The canvas follows the width of the scroll area, and that is what brings resizeEvent() and a
    // refit when the window or the splitter changes.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the picture fits the width

    table_ = new QTableWidget(0, kColumns);
    table_->setObjectName(QStringLiteral("genomeRegions"));
    table_->setHorizontalHeaderLabels({QStringLiteral("chromosome"), QStringLiteral("start bp"), QStringLiteral("end bp"),
                                       QStringLiteral("start cM"), QStringLiteral("end cM"), QStringLiteral("length cM"),
                                       QStringLiteral("SNPs"), QStringLiteral("p-value"), QStringLiteral("p 95 % low"),
                                       QStringLiteral("p 95 % high")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setToolTip(QStringLiteral("Click a column's name to sort; click a region to centre the picture on it"));

    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(scroll);
    split->addWidget(table_);
    // The picture first: most of the height, the table below it.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setSizes({600, 200});
    layout->addWidget(split, 1);

    connect(whole_, &QPushButton::clicked, this, [this] {
        table_->clearSelection();
        canvas_->showWhole();
    });
    // The row number says nothing about the region once the table has been sorted. The index in
    // the chromosome cell's UserRole does: region 5 sorted up to row 0 still yields 5.
    connect(table_, &QTableWidget::cellClicked, this, [this](int row, int) {
        const QTableWidgetItem* item = table_->item(row, kChrom);
        if (!item) return;
        const int index = item->data(Qt::UserRole).toInt();
        canvas_->showRegion(index);
        if (onRegionPicked && index >= 0 && static_cast<std::size_t>(index) < set_.regions.size()) {
            onRegionPicked(set_.regions[static_cast<std::size_t>(index)]);
        }
    });
}

// Replaces the contents of set_ in place, so the pointer the canvas already holds keeps its
// address. `null` points into set_ and is therefore taken after the move.
void GenomeTab::setResults(GenomeResultSet set) {
    set_ = std::move(set);
    const NullSet* null = set_.hasNull() ? &*set_.null : nullptr;
    // With sorting on, the table could move a row as soon as its sorted cell is set, and the
    // remaining cells of that region would land in another row.
    table_->setSortingEnabled(false);
    table_->clearContents();
    table_->setRowCount(static_cast<int>(set_.regions.size()));
    for (std::size_t i = 0; i < set_.regions.size(); ++i) {
        const GenomeRegion& r = set_.regions[i];
        const int row = static_cast<int>(i);
        auto* chrom = new QTableWidgetItem(QString::fromStdString(r.chromosome));
        chrom->setData(Qt::UserRole, row);
        chrom->setFlags(chrom->flags() & ~Qt::ItemIsEditable);
        chrom->setBackground(QColor(QString::fromLatin1(evidenceColor(evidenceBand(r, null)))));
        table_->setItem(row, kChrom, chrom);
        // As the BED and regions.tsv give them: start_bp is the first SNP's position - 1.
        table_->setItem(row, kStartBp, new NumberItem(QString::number(r.startBp), static_cast<double>(r.startBp)));
        table_->setItem(row, kEndBp, new NumberItem(QString::number(r.endBp), static_cast<double>(r.endBp)));
        // Four decimals are shown but the full value is sorted: 1.00001 and 1.00002 both read
        // 1.0000 and still keep their order.
        table_->setItem(row, kStartCm, new NumberItem(QString::number(r.startCm, 'f', 4), r.startCm));
        table_->setItem(row, kEndCm, new NumberItem(QString::number(r.endCm, 'f', 4), r.endCm));
        table_->setItem(row, kLength, new NumberItem(QString::number(r.lengthCm, 'f', 4), r.lengthCm));
        table_->setItem(row, kSnps, new NumberItem(QString::number(r.snps), r.snps));
        if (null) {
            const Evidence e = evidenceFor(r.lengthCm, *null);
            table_->setItem(row, kP, new NumberItem(QString::number(e.p, 'g', 6), e.p));
            table_->setItem(row, kLow, new NumberItem(QString::number(e.low, 'g', 6), e.low));
            table_->setItem(row, kHigh, new NumberItem(QString::number(e.high, 'g', 6), e.high));
        } else {
            // A p-value is at most 1, so 2.0 stands beyond any real one. The null belongs to the
            // whole set, so these three columns are NA in all rows or in none.
            for (int c : {kP, kLow, kHigh}) table_->setItem(row, c, new NumberItem(QStringLiteral("NA"), 2.0));
        }
    }
    // Turning sorting back on sorts the rows at once by the header's current column and direction.
    table_->setSortingEnabled(true);
    table_->resizeColumnsToContents();
    // Reads for example "<source>: 1 region on 1 chromosome, no null". The source is joined on
    // after the arg() calls, so a percent sign in it is not taken for a placeholder.
    note_->setText(QString::fromStdString(set_.source) +
                   QStringLiteral(": %1 region%2 on %3 chromosome%4%5")
                       .arg(set_.regions.size())
                       .arg(set_.regions.size() == 1 ? QString() : QStringLiteral("s"))
                       .arg(set_.extents.size())
                       .arg(set_.extents.size() == 1 ? QString() : QStringLiteral("s"))
                       .arg(null ? QStringLiteral(", %1 null genomes").arg(null->genomes.size())
                                 : QStringLiteral(", no null")));
    whole_->setEnabled(true);
    canvas_->setResults(&set_);
}

}  // namespace varnock::qt

// The genome tab: the results of a genome-wide run (File > Open results),
// drawn by picture/'s genome view over a sortable table of the regions. A
// click on a region's row centres the picture on it, its chromosome across
// the whole width; "Whole genome" goes back.
#pragma once

#include <functional>

#include <QWidget>

#include "picture/genome_view.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace varnock::qt {

class GenomeCanvas : public QWidget {
public:
    explicit GenomeCanvas(QWidget* parent = nullptr);
    void setResults(const GenomeResultSet* set);
    /// Shows the whole genome, or region `index` centred on its chromosome.
    void showWhole();
    void showRegion(int index);
    const GenomeViewport& viewport() const { return viewport_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void fit();
    const GenomeResultSet* set_ = nullptr;
    GenomeViewport viewport_;
};

class GenomeTab : public QWidget {
public:
    explicit GenomeTab(QWidget* parent = nullptr);
    /// New results: the whole genome shown, the table filled longest first.
    void setResults(GenomeResultSet set);
    const GenomeResultSet& results() const { return set_; }
    GenomeCanvas* canvas() const { return canvas_; }
    QTableWidget* table() const { return table_; }
    /// Told the region picked in the table (an index into the results' regions).
    std::function<void(const GenomeRegion&)> onRegionPicked;

private:
    GenomeResultSet set_;
    GenomeCanvas* canvas_;
    QTableWidget* table_;
    QLabel* note_;
    QPushButton* whole_;
};

}  // namespace varnock::qt

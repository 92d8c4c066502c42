// The track view as a person sees it: after a compute run, at 1400 by 900
// and at 900 by 600, the visible part of the track tab shows the true region
// (green) and the segments (red) without any scrolling, read from the
// rendered pixels; a click on a member in the pedigree highlights their rows;
// File > Export report writes one page holding the pictures.
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <memory>

#include "engine/genome.h"
#include "picture/palette.h"
#include "tests/testlib.h"
#include "ui/qt/gui_app.h"
#include "ui/qt/modal_responder.h"
#include "ui/qt/genome_tab.h"
#include "ui/qt/track_view.h"

using namespace varnock;
using namespace varnock::qt;

namespace {

constexpr int kSeed = 15;
constexpr int kPosition = 12000;

/// Pixels of `image` within a few levels of `hex` ("#rrggbb").
int pixelsOf(const QImage& image, const char* hex) {
    const QColor want(QString::fromLatin1(hex));
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) + std::abs(c.blue() - want.blue()) < 12) {
                ++count;
            }
        }
    }
    return count;
}

}  // namespace

class TracksTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempDir> data_;
    std::unique_ptr<ModalResponder> responder_;

    std::unique_ptr<GuiApp> computedWindow(int width, int height) {
        auto app = std::make_unique<GuiApp>(data_->path());
        app->state().random.setFixedSeed(kSeed);
        if (!app->startUp()) return nullptr;
        app->window().resize(width, height);
        app->window().show();
        if (!QTest::qWaitForWindowExposed(&app->window())) return nullptr;
        app->window().action(kStartCompute)->trigger();
        QTest::qWait(50);
        return app;
    }

private slots:
    void initTestCase() {
        data_ = std::make_unique<test::TempDir>();
        test::writeStretchedGoldenData(*data_, 10);
        responder_ = std::make_unique<ModalResponder>();
        responder_->on("parameter settings", [](QWidget* d) {
            d->findChild<QLineEdit*>(QStringLiteral("field1001"))->setText(QString::number(kPosition));
            ModalResponder::pressOk(d);
        });
    }
    void cleanupTestCase() {
        responder_.reset();
        data_.reset();
    }

    void theResultIsInSightWithoutScrolling_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("1400x900") << 1400 << 900;
        QTest::newRow("900x600") << 900 << 600;
    }
    void theResultIsInSightWithoutScrolling() {
        QFETCH(int, width);
        QFETCH(int, height);
        auto app = computedWindow(width, height);
        QVERIFY(app);
        TrackTab* tab = app->window().trackTab();
        app->window().tabs()->setCurrentWidget(tab);
        QTest::qWait(50);
        auto* scroll = tab->findChild<QScrollArea*>(QStringLiteral("trackScroll"));
        QVERIFY(scroll);
        QCOMPARE(scroll->verticalScrollBar()->value(), 0);
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        // What is on the screen: the scroll area's viewport as the window shows it.
        const QImage shown = scroll->viewport()->grab().toImage();
        QVERIFY(shown.width() > 300 && shown.height() > 150);
        QVERIFY2(pixelsOf(shown, palette::kTrueRegion) > 50, "no true region in sight");
        QVERIFY2(pixelsOf(shown, palette::kSegment) > 50, "no segment in sight");

        // Going to the longest segment keeps it in sight, wider than before.
        const int before = pixelsOf(shown, palette::kSegment);
        tab->showLongest();
        QTest::qWait(20);
        const QImage zoomed = scroll->viewport()->grab().toImage();
        QVERIFY(pixelsOf(zoomed, palette::kSegment) > before);

        // A range typed in the field is shown; other text is refused.
        QVERIFY(tab->applyRange(QStringLiteral("0.1-0.2 Mb")));
        QVERIFY(!tab->applyRange(QStringLiteral("not a range")));
    }

    void aMemberPickedInThePedigreeIsHighlightedInTheTracks() {
        auto app = computedWindow(1400, 900);
        QVERIFY(app);
        PedigreeCanvas* pedigree = app->window().pedigree();
        QVERIFY(!pedigree->drawing().spots.empty());
        const PedigreeSpot spot = pedigree->drawing().spots.back();
        app->window().tabs()->setCurrentIndex(3);
        QTest::qWait(20);
        QTest::mouseClick(pedigree, Qt::LeftButton, {}, QPoint(static_cast<int>(spot.x), static_cast<int>(spot.y)));
        QCOMPARE(app->window().trackTab()->canvas()->viewport().highlightMember, spot.member);
    }

    /// A real family's rows as the tab paints them: each call in its class's
    /// colour, the sharing row teal where the affected can share an allele
    /// and blank where they cannot, and the read-out naming the call.
    void aRealFamilysCallsAndSharingAreDrawn() {
        const test::RealFamily f = test::tinyRealFamily();
        TrackCanvas canvas;
        canvas.resize(900, 420);
        canvas.setTracks(buildTracks(f.state, f.records));
        QString readout;
        canvas.onReadout = [&](const QString& text) { readout = text; };
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
        const QImage shown = canvas.grab().toImage();
        TrackViewport v = canvas.viewport();
        v.width = canvas.width();
        const TrackLayout layout = layoutTracks(canvas.tracks(), v);
        // Just right of SNP `snp`, in the middle of row `row`.
        auto at = [&](std::size_t row, int snp) {
            return QPoint(static_cast<int>(layout.x(f.state.snpPositions[static_cast<std::size_t>(snp)])) + 2,
                          static_cast<int>(layout.rowTop[row] + layout.rowHeight[row] / 2));
        };
        auto colourAt = [&](std::size_t row, int snp) { return shown.pixelColor(at(row, snp)).name(); };
        constexpr std::size_t sharing = 6, a1 = 7, a2 = 8, u = 9;
        QCOMPARE(canvas.tracks().tracks[sharing].label, std::string("affected can share"));
        const QString can = QString::fromLatin1(palette::kCanShare);
        QCOMPARE(colourAt(sharing, 1), can);
        QVERIFY(colourAt(sharing, 2) != can);  // A1 is G/G, A2 A/A
        QCOMPARE(colourAt(sharing, 3), can);
        QCOMPARE(colourAt(a1, 0), QString::fromLatin1(palette::kHomozygousFirst));
        QCOMPARE(colourAt(a1, 1), QString::fromLatin1(palette::kHeterozygous));
        QCOMPARE(colourAt(a2, 1), QString::fromLatin1(palette::kHomozygousSecond));
        QCOMPARE(colourAt(u, 0), QString::fromLatin1(palette::kHomozygousSecond));
        QCOMPARE(colourAt(a1, 4), QString::fromLatin1(palette::kTrackBackground));  // missing
        QTest::mouseMove(&canvas, at(a2, 1));
        QTRY_VERIFY(readout.contains(QStringLiteral("member A2 (affected)")));
        QVERIFY2(readout.contains(QStringLiteral("call G/G (homozygous, other allele)")), qPrintable(readout));
        QVERIFY(readout.contains(QStringLiteral("SNP index 1")));
    }

    void theReportIsOnePageWithItsPictures() {
        auto app = computedWindow(1400, 900);
        QVERIFY(app);
        test::TempDir out;
        app->exportReport(QString::fromStdString(out.path() + "/report.html"));
        const std::string page = out.read("report.html");
        QVERIFY(page.find("<svg ") != std::string::npos);
        QVERIFY(page.find("with seed 15") != std::string::npos);
    }

    void theGenomeTabShowsARunsResultsAndCentresOnARegionPicked() {
        auto app = computedWindow(1400, 900);
        QVERIFY(app);
        // A genome run's results: two regions, a null of 19 genomes whose
        // longest regions are 1 to 19 cM (p = 1/20 for a region of 30 cM).
        NullSet null;
        null.first = 0;
        null.last = 19;
        null.settings = {{"detector", "window"}, {"window", "100"}, {"tolerance", "10"}, {"models", "meiosis=map"},
                         {"pedigree", "0001"},   {"genotyped", "0002"}, {"maps", "0003"},    {"panel", "0004"}};
        null.chromosomes = {"1", "2"};
        null.extents = {{"1", 0.0, 200.0}, {"2", 0.0, 150.0}};
        for (int k = 0; k < 19; ++k) null.genomes.push_back({k, {k + 1.0}, {k + 1.0, 0.0}});
        std::vector<GenomeRegion> regions(2);
        regions[0].chromosome = "2";
        regions[0].startCm = 60, regions[0].endCm = 90, regions[0].lengthCm = 30;
        regions[1].chromosome = "1";
        regions[1].startCm = 10, regions[1].endCm = 15, regions[1].lengthCm = 5;
        test::TempDir results;
        results.write(kRegionsFile, regionsTable(regions, &null));
        results.write(kNullFile, nullTable(null));
        app->openResults(QString::fromStdString(results.path()));
        GenomeTab* tab = app->window().genomeTab();
        QCOMPARE(app->window().tabs()->currentWidget(), static_cast<QWidget*>(tab));
        QTableWidget* table = tab->table();
        QCOMPARE(table->rowCount(), 2);
        // Sorted by length, shortest first: the region on chromosome 1 on top.
        table->sortItems(5, Qt::AscendingOrder);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("1"));
        QCOMPARE(table->item(1, 7)->text(), QStringLiteral("0.05"));
        // A click on a row centres the picture on its region.
        const QRect cell = table->visualItemRect(table->item(1, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(tab->canvas()->viewport().chromosome, 1);
        QCOMPARE((tab->canvas()->viewport().fromCm + tab->canvas()->viewport().toCm) / 2, 75.0);
        // A directory without results is refused in a box, the tab unchanged.
        test::TempDir empty;
        responder_->seen.clear();
        app->openResults(QString::fromStdString(empty.path()));
        QVERIFY(responder_->seen.join(QLatin1Char('\n')).contains(QStringLiteral("no regions.tsv")));
        QCOMPARE(tab->table()->rowCount(), 2);
    }
};

QTEST_MAIN(TracksTest)
#include "test_tracks.moc"

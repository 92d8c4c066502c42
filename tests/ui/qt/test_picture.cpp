// The window and the command line's --svg picture agree after every command
// chain (a new run dropping an earlier run's gap-match finds in both): each
// chain runs through the Qt window (offscreen) as menu commands,
// and through the command line in the same process with the same seed; the
// window's view and the rasterized --svg picture must show the same colours
// along the diseased-region line and the chromosome bar.
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "tests/testlib.h"
#include "ui/qt/gui_app.h"
#include "ui/qt/modal_responder.h"

using namespace varnock;
using namespace varnock::qt;

namespace {

constexpr int kSeed = 15;
constexpr int kPosition = 12000;
constexpr int kSvgWidth = 1320, kSvgHeight = 680;

/// One letter per palette colour the view uses; '?' for anything between
/// (antialiased edges, text).
char colourClass(QColor c) {
    struct Named {
        char name;
        int r, g, b;
    };
    static const Named palette[] = {{'w', 255, 255, 255}, {'k', 0, 0, 0},     {'r', 255, 0, 0},
                                    {'g', 0, 255, 0},     {'b', 0, 0, 255},   {'y', 255, 255, 0}};
    for (const Named& n : palette) {
        const int d = std::abs(c.red() - n.r) + std::abs(c.green() - n.g) + std::abs(c.blue() - n.b);
        if (d < 60) return n.name;
    }
    return '?';
}

std::string row(const QImage& image, int y, int width) {
    std::string classes;
    for (int x = 0; x < width; ++x) classes += colourClass(image.pixelColor(x, y));
    return classes;
}

/// Columns where the two rows differ, except within `slack` pixels of a
/// change of colour in either row: line ends are drawn round in the window
/// and square in SVG.
std::vector<int> differences(const std::string& a, const std::string& b, int slack) {
    auto nearEdge = [slack](const std::string& s, int x) {
        for (int i = std::max(1, x - slack); i <= std::min<int>(static_cast<int>(s.size()) - 1, x + slack); ++i) {
            if (s[i] != s[i - 1] || s[i] == '?') return true;
        }
        return false;
    };
    std::vector<int> columns;
    for (int x = 0; x < static_cast<int>(std::min(a.size(), b.size())); ++x) {
        if (a[x] != b[x] && !nearEdge(a, x) && !nearEdge(b, x)) columns.push_back(x);
    }
    return columns;
}

QImage rasterize(const std::string& svg) {
    QSvgRenderer renderer(QByteArray::fromStdString(svg));
    QImage image(kSvgWidth, kSvgHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

}  // namespace

class PictureTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempDir> data_;
    std::unique_ptr<ModalResponder> responder_;

    /// A window over the dataset with the test's seed, started and shown.
    std::unique_ptr<GuiApp> openWindow() {
        auto app = std::make_unique<GuiApp>(data_->path());
        app->state().random.setFixedSeed(kSeed);
        if (!app->startUp()) return nullptr;
        app->window().show();
        if (!QTest::qWaitForWindowExposed(&app->window())) return nullptr;
        return app;
    }

    /// Runs `chain` (command line words) through the window as menu commands.
    void runInWindow(GuiApp& app, const std::vector<std::string>& chain) {
        for (std::size_t i = 0; i < chain.size(); ++i) {
            const std::string& word = chain[i];
            if (word == "compute") {
                app.window().action(kStartCompute)->trigger();
            } else if (word == "merge") {
                app.window().action(kMergeCloseSegments)->trigger();
            } else if (word == "extend") {
                app.window().action(kExtendSegments)->trigger();
            } else if (word == "gap-match") {
                // The zoom dialog's OK with the stretch picked: --from and --to.
                auto& z = app.state().zoomParameters;
                z.segmentStart = std::stoi(chain[i + 2]);
                z.segmentEnd = std::stoi(chain[i + 4]);
                app.guarded([&] { app.view().runGapMatch(); });
                i += 4;
            }
        }
        QTest::qWait(50);  // the repaint the last closed box asked for
    }

    /// The --svg picture of `chain` from the command line.
    std::string commandLinePicture(const std::vector<std::string>& chain) {
        test::TempDir out;
        std::vector<std::string> args = {"--dir", data_->path(), "--out", out.path(), "--seed",
                                         std::to_string(kSeed), "--quiet", "--svg", out.path() + "/view.svg"};
        for (const std::string& word : chain) {
            args.push_back(word);
            if (word == "compute") {
                args.push_back("--position");
                args.push_back(std::to_string(kPosition));
            }
        }
        if (runCommandLine(args) != 0) return {};
        return out.read("view.svg");
    }

    /// The longest of the view's segments after compute and merge.
    Segment mergedSegment() {
        auto app = openWindow();
        if (!app) return {};
        runInWindow(*app, {"compute", "merge"});
        Segment longest;
        for (const Segment& s : app->state().segments) {
            if (s.length() > longest.length()) longest = s;
        }
        return longest;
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

    void windowAndSvgAgree_data() {
        QTest::addColumn<QStringList>("chain");
        QTest::addColumn<bool>("yellow");
        const Segment merged = mergedSegment();
        QVERIFY2(merged.length() > 2000, "the dataset gives no merged segment to search in");
        // Inside the merged segment, as a user picks the stretch on its red.
        const QString from = QString::number(merged.start + 500), to = QString::number(merged.end - 500);
        QTest::newRow("compute") << QStringList{"compute"} << false;
        QTest::newRow("compute merge") << QStringList{"compute", "merge"} << false;
        QTest::newRow("compute merge gap-match")
            << QStringList{"compute", "merge", "gap-match", "--from", from, "--to", to} << true;
        QTest::newRow("compute extend merge gap-match")
            << QStringList{"compute", "extend", "merge", "gap-match", "--from", from, "--to", to} << true;
        QTest::newRow("compute merge gap-match merge")
            << QStringList{"compute", "merge", "gap-match", "--from", from, "--to", to, "merge"} << true;
        // A new run starts without the earlier run's finds, in both.
        QTest::newRow("compute merge gap-match compute")
            << QStringList{"compute", "merge", "gap-match", "--from", from, "--to", to, "compute"} << false;
    }
    void windowAndSvgAgree() {
        QFETCH(QStringList, chain);
        QFETCH(bool, yellow);
        std::vector<std::string> words;
        for (const QString& w : chain) words.push_back(w.toStdString());

        auto app = openWindow();
        QVERIFY(app);
        runInWindow(*app, words);
        const QImage window = app->canvas().grab().toImage();
        const std::string svg = commandLinePicture(words);
        QVERIFY(!svg.empty());
        const QImage picture = rasterize(svg);

        const int width = std::min(window.width(), kSvgWidth);
        for (int y : {560, 580}) {
            const std::string shown = row(window, y, width), drawn = row(picture, y, width);
            const auto columns = differences(shown, drawn, 3);
            QVERIFY2(columns.empty(), qPrintable(QStringLiteral("y %1, first differing x %2\nwindow: %3\n   svg: %4")
                                                     .arg(y)
                                                     .arg(columns.empty() ? 0 : columns.front())
                                                     .arg(QString::fromStdString(shown.substr(0, 400)))
                                                     .arg(QString::fromStdString(drawn.substr(0, 400)))));
            if (y == 580) {
                QCOMPARE(shown.find('y') != std::string::npos, yellow);
                QCOMPARE(drawn.find('y') != std::string::npos, yellow);
            }
        }
    }
};

QTEST_MAIN(PictureTest)
#include "test_picture.moc"

// The Qt window on the offscreen platform, driven as a user would: menu
// commands, pointer events on the view, and the dialogs and message boxes
// they open (answered through ModalResponder).
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QScrollBar>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "tests/testlib.h"
#include "ui/qt/field_dialog.h"
#include "ui/qt/gui_app.h"
#include "ui/qt/modal_responder.h"

using namespace varnock;
using namespace varnock::qt;

namespace {

QStringList fieldTexts(QWidget* dialog, std::initializer_list<int> ids) {
    QStringList texts;
    for (int id : ids) {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("field%1").arg(id));
        texts << (edit ? edit->text() : QStringLiteral("<missing>"));
    }
    return texts;
}

void setField(QWidget* dialog, int id, const QString& text) {
    dialog->findChild<QLineEdit*>(QStringLiteral("field%1").arg(id))->setText(text);
}

void cancel(QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); }

/// Sees whether a progress dialog was ever created under a window.
struct ProgressSpy : QObject {
    bool seen = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ChildPolished &&
            qobject_cast<QProgressDialog*>(static_cast<QChildEvent*>(event)->child()))
            seen = true;
        return false;
    }
};

QColor pixel(QWidget* widget, int x, int y) { return widget->grab().toImage().pixelColor(x, y); }

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempDir> dir_;
    std::unique_ptr<GuiApp> app_;
    std::unique_ptr<ModalResponder> responder_;

    QWidget* view() { return &app_->canvas(); }

    /// Selects a gap on the view by two double-clicks; in the zoom dialog it
    /// opens, double-clicks at x0 and x1 of the zoomed picture, then OK.
    void selectGapAndStretch(int x0, int x1) {
        responder_->on("Zoom in a gap", [x0, x1](QWidget* d) {
            auto* canvas = d->findChild<Canvas*>();
            for (int x : {x0, x1}) QTest::mouseDClick(canvas, Qt::LeftButton, {}, QPoint(x, 400));
            ModalResponder::pressOk(d);
        });
        QTest::mouseDClick(view(), Qt::LeftButton, {}, QPoint(100, 300));
        QVERIFY(app_->window().messagePane()->text().startsWith("gap start"));
        QTest::mouseDClick(view(), Qt::LeftButton, {}, QPoint(500, 300));
    }
    QString snpPane() { return app_->window().snpPane()->text(); }

private slots:
    void initTestCase() {
        dir_ = std::make_unique<test::TempDir>();
        test::writeDataset(*dir_, 3000);
        app_ = std::make_unique<GuiApp>();
        responder_ = std::make_unique<ModalResponder>();
        QVERIFY(app_->startUp());
        app_->window().showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&app_->window()));
        QCOMPARE(responder_->seen, QStringList{"Reading data from file, please wait for a while..."});
    }

    void cleanupTestCase() {
        app_.reset();
        responder_.reset();
        dir_.reset();
    }

    void init() { responder_->seen.clear(); }

    void shellHasItsMenusToolbarAndPanes() {
        MainWindow& w = app_->window();
        // The title names the data directory and the pedigree.
        QCOMPARE(w.windowTitle(), QDir::toNativeSeparators(QDir::currentPath()) + ", pedigree.ped - varnock");
        QStringList menus;
        for (QAction* a : w.menuBar()->actions()) menus << a->text();
        QCOMPARE(menus, (QStringList{"&File", "&View", "operation", "&Help"}));
        const std::pair<int, const char*> items[] = {{kAppExit, "E&xit"},
                                                     {kViewToolbar, "&Toolbar"},
                                                     {kViewStatusBar, "&Status Bar"},
                                                     {kStartCompute, "start to compute"},
                                                     {kMergeCloseSegments, "merge close segments"},
                                                     {kExtendSegments, "extend2000"},
                                                     {kAppAbout, "&About varnock..."}};
        for (auto [id, text] : items) {
            QVERIFY2(w.action(id), text);
            QCOMPARE(w.action(id)->text(), QString::fromUtf8(text));
        }
        QStringList toolbar;
        for (QAction* a : w.findChild<QToolBar*>()->actions()) {
            toolbar << (a->isSeparator() ? QStringLiteral("|") : a->text() + (a->isEnabled() ? "" : "-"));
        }
        // Save and Copy wait for a run; nothing on the toolbar is dead.
        QCOMPARE(toolbar, (QStringList{"Open", "Save-", "|", "Copy-", "|", "About"}));
        QStringList panes;
        for (QLabel* l : w.statusBar()->findChildren<QLabel*>()) panes << l->text();
        // No lock-key panes: they could not show the keys' state.
        QCOMPARE(panes, (QStringList{"Ready", "", "SNP:XXXX "}));
        QVERIFY(!w.seedPane()->isVisible());  // until the seed is known
        app_->setSeed(4242);
        QCOMPARE(w.seedPane()->text(), QStringLiteral("seed 4242"));
        QVERIFY(w.seedPane()->isVisible());
        QCOMPARE(app_->state().random.fixedSeed(), std::optional<std::uint32_t>(4242));
        // The view scrolls far enough to show the right-hand axis label whole.
        QVERIFY(view()->minimumWidth() >= 1255 + view()->fontMetrics().horizontalAdvance("116414"));

        w.action(kViewStatusBar)->trigger();
        QVERIFY(!w.statusBar()->isVisible());
        w.action(kViewStatusBar)->trigger();
        QVERIFY(w.statusBar()->isVisible());
        w.action(kAppAbout)->trigger();  // the About box opens and is closed with OK
        QCOMPARE(responder_->seen, QStringList{"About varnock"});
    }

    void seedComesFromTheVariableOrTheClock_data() {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<uint>("seed");
        QTest::addColumn<bool>("reported");
        QTest::newRow("unset") << QByteArray() << 77u << false;
        QTest::newRow("number") << QByteArray("15") << 15u << false;
        QTest::newRow("largest") << QByteArray("4294967295") << 4294967295u << false;
        QTest::newRow("letters") << QByteArray("abc") << 77u << true;
        QTest::newRow("too large") << QByteArray("4294967296") << 77u << true;
        QTest::newRow("negative") << QByteArray("-1") << 77u << true;
        QTest::newRow("trailing letters") << QByteArray("15x") << 77u << true;
    }
    void seedComesFromTheVariableOrTheClock() {
        QFETCH(QByteArray, variable);
        QFETCH(uint, seed);
        QFETCH(bool, reported);
        QString problem;
        QCOMPARE(sessionSeed(variable, 77, problem), seed);
        QCOMPARE(!problem.isEmpty(), reported);
        if (reported) QVERIFY(problem.contains("VARNOCK_SEED=" + variable) && problem.contains("clock"));
    }

    void dialogsShowTheirDefaults() {
        QStringList shown;
        responder_->on("parameter settings", [&](QWidget* d) {
            shown = fieldTexts(d, {1000, 1002, 1001, 1003, 1004, 1006, 1007});
            cancel(d);
        });
        app_->window().action(kStartCompute)->trigger();
        // Crossovers on the map with interference 4, as on the command line.
        QCOMPARE(shown, (QStringList{"50", "10", "100000", "10", "500", "map", "4"}));
        QVERIFY(!dir_->exists("linked_region_10f.txt"));  // Cancel ends the command

        ZoomParameters zoom;
        ZoomInGap model(zoom);
        FieldDialog dialog(model, nullptr);
        QCOMPARE(fieldTexts(&dialog, {1000, 1001, 1007, 1008}), (QStringList{"125", "7.0", "10", "1"}));
    }

    void invalidTextKeepsTheDialogOnThatField_data() {
        QTest::addColumn<int>("dialog");
        QTest::addColumn<QString>("message");
        QTest::newRow("integer") << 131 << "Please enter an integer.";
        QTest::newRow("real") << 134 << "Please enter a number.";
    }
    void invalidTextKeepsTheDialogOnThatField() {
        QFETCH(int, dialog);
        QFETCH(QString, message);
        ComputeParameters compute;
        ZoomParameters zoom;
        DiseaseModel diseaseModel;
        StepInput stepInput(compute, diseaseModel);
        ZoomInGap zoomInGap(zoom);
        DialogModel& model = dialog == 131 ? static_cast<DialogModel&>(stepInput) : zoomInGap;
        FieldDialog d(model, nullptr);
        // Exchange order: 1000 first, then 1001 (the bad one), then the rest.
        setField(&d, 1000, " -7 ");
        setField(&d, 1001, "12x");
        for (int id : {1002, 1003, 1004, 1007, 1008}) {
            if (auto* e = d.findChild<QLineEdit*>(QStringLiteral("field%1").arg(id))) e->setText("99");
        }
        QVERIFY(!d.store());
        QCOMPARE(responder_->seen, QStringList{message});
        QCOMPARE(d.focusWidget(), d.findChild<QLineEdit*>("field1001"));
        if (dialog == 131) {
            QCOMPARE(compute.peopleCount, -7);  // before the bad field: stored
            QCOMPARE(compute.diseasePosition, 100000);
            QCOMPARE(compute.inputCount, 10);  // after it: untouched
        } else {
            QCOMPARE(zoom.step, -7);
            QCOMPARE(zoom.d, 7.0);
            QCOMPARE(zoom.shiftUnit, 10);
        }
    }

    void computeFromTheMenuDrawsTheResult() {
        responder_->on("parameter settings", [](QWidget* d) {
            setField(d, 1001, "1500");
            ModalResponder::pressOk(d);
        });
        ProgressSpy spy;
        app_->window().installEventFilter(&spy);
        app_->window().action(kStartCompute)->trigger();
        app_->window().removeEventFilter(&spy);
        QVERIFY(spy.seen);
        QCOMPARE(responder_->seen.size(), 3);
        QCOMPARE(responder_->seen[1], QStringLiteral("computation is beginning:"));
        QVERIFY(responder_->seen[2].startsWith("end,and the time is:"));
        QVERIFY(dir_->exists("linked_region_10f.txt"));

        QTest::qWait(50);  // the repaint the closed box asked for
        const AnalysisState& s = app_->state();
        QVERIFY(app_->view().viewState().drawCount > 2);
        QVERIFY(s.diseasedStart > 0);
        const QImage picture = view()->grab().toImage();
        const ViewScale scale(s.snpCount());
        const int middle = (scale.x(s.diseasedStart) + scale.x(s.diseasedEnd)) / 2;
        QCOMPARE(picture.pixelColor(middle, 560), QColor(0, 255, 0));
        QCOMPARE(picture.pixelColor(1250, 580), QColor(0, 0, 255));
        for (const Segment& seg : s.segments) {
            QCOMPARE(picture.pixelColor((scale.x(seg.start) + scale.x(seg.end)) / 2, 580), QColor(255, 0, 0));
        }

        // The run panel tells the run in SNPs, bp and cM; the plot tab draws
        // the --plot picture of the same commands.
        const QString panel = app_->window().runText()->toPlainText();
        QVERIFY2(panel.contains(QStringLiteral("seed %1").arg(app_->view().lastRun().seed)), qPrintable(panel));
        QVERIFY(panel.contains(QStringLiteral("diseased position 1500")));
        QVERIFY(panel.contains(QStringLiteral("true region: SNPs %1-%2").arg(s.diseasedStart).arg(s.diseasedEnd)));
        QVERIFY(panel.contains(QStringLiteral("precision")));
        QVERIFY(app_->window().saveBedButton()->isEnabled());
        app_->window().tabs()->setCurrentIndex(1);
        QVERIFY(app_->window().plot()->renderer()->isValid());
        QVERIFY(app_->window().plot()->renderer()->defaultSize().width() > 0);
        app_->window().tabs()->setCurrentIndex(0);
        // The window of the run, as typed and in SNPs; the panel's long lines
        // scroll rather than being cut at its edge.
        QVERIFY2(panel.contains(QStringLiteral("window 500 SNPs")), qPrintable(panel));
        QVERIFY(app_->window().runText()->horizontalScrollBar()->maximum() > 0);
    }

    void theRunIsTimedWithoutTheWaitOnItsFirstBox() {
        responder_->on("parameter settings", [](QWidget* d) {
            setField(d, 1001, "1500");
            ModalResponder::pressOk(d);
        });
        constexpr int kWaitMs = 2500;
        responder_->on("computation is beginning:",
                       [](QWidget* box) { QTimer::singleShot(kWaitMs, box, [box] { ModalResponder::pressOk(box); }); });
        QElapsedTimer clock;
        clock.start();
        app_->window().action(kStartCompute)->trigger();
        const double total = clock.elapsed() / 1000.0;
        responder_->on("computation is beginning:", nullptr);
        QVERIFY(responder_->seen.last().startsWith("end,and the time is:"));
        const double minutes = responder_->seen.last().section(':', 1).section(' ', 0, 0).toDouble();
        // Whole seconds of the run alone: at most one more than what is left
        // of the whole command once the box's wait is taken out.
        QVERIFY2(minutes * 60 <= total - kWaitMs / 1000.0 + 1.0 + 1e-6,
                 qPrintable(QStringLiteral("%1 minutes of a %2 s command").arg(minutes).arg(total)));
    }

    void theRepeatCommandRepeatsTheRun() {
        // A session as varnock-gui starts one: its seed serves both seeding
        // points.
        test::TempDir data;
        test::writeDataset(data, 3000);
        GuiApp app(data.path());
        app.setSeed(31);
        QVERIFY(app.startUp());
        responder_->on("parameter settings", [](QWidget* d) {
            setField(d, 1001, "1500");
            setField(d, 1003, "12");
            setField(d, 1005, "200");
            ModalResponder::pressOk(d);
        });
        app.window().action(kStartCompute)->trigger();
        const QString panel = app.window().runText()->toPlainText();
        QVERIFY2(panel.contains(QStringLiteral("window 200 SNPs")), qPrintable(panel));
        const QString line = panel.section(QStringLiteral("repeat with: "), 1).section('\n', 0, 0);
        QVERIFY2(line.startsWith("varnock ") && line.contains(" compute ") && line.contains("--window 200") &&
                     line.contains("--delta 12"),
                 qPrintable(line));
        // Its words (no quoting needed for the test's paths), with the
        // results sent elsewhere, give the window's very result file.
        std::vector<std::string> args;
        for (const QString& word : line.split(' ', Qt::SkipEmptyParts).mid(1)) args.push_back(word.toStdString());
        test::TempDir out;
        args.insert(args.end(), {"--quiet", "--out", out.path()});
        QCOMPARE(test::runCommand(args).status, 0);
        auto masked = [](std::string text) {
            text.erase(text.rfind("the times is "));
            return text;
        };
        QCOMPARE(masked(out.read("linked_region_10f.txt")), masked(data.read("linked_region_10f.txt")));
        QCOMPARE(out.read("genotype.txt"), data.read("genotype.txt"));
    }

    void theToolbarSavesOpensAndCopiesWhatTheMenusAndPanelDo() {
        MainWindow& w = app_->window();
        QVERIFY(w.action(kFileSave)->isEnabled());  // a run is there
        QVERIFY(w.action(kEditCopy)->isEnabled());
        // Save: the run as BED or TSV, by the name's extension or the
        // filter; never an empty file over the one picked.
        for (const auto& [name, first] : {std::pair{"saved.bed", "#chrom\tstart"}, std::pair{"saved", "stage\tfirst_snp"}}) {
            responder_->on("Save the run", [name = QString::fromUtf8(name)](QWidget* d) {
                auto* files = qobject_cast<QFileDialog*>(d);
                files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
                QMetaObject::invokeMethod(files, "accept");
            });
            w.action(kFileSave)->trigger();
            const std::string saved = dir_->read(name);
            QVERIFY2(saved.rfind(first, 0) == 0 && saved.find("true_region") != std::string::npos, saved.c_str());
        }
        // Copy: the run panel's text on the clipboard.
        QApplication::clipboard()->clear();
        w.action(kEditCopy)->trigger();
        QCOMPARE(QApplication::clipboard()->text(), w.runText()->toPlainText());
        // Open: File > Open directory..., here cancelled.
        responder_->on("Open directory", [](QWidget* d) { cancel(d); });
        responder_->seen.clear();
        w.action(kFileOpen)->trigger();
        QCOMPARE(responder_->seen, QStringList{"Open directory"});
    }

    void theDialogsMeiosisChoiceReachesTheRun() {
        auto answer = [this](const QString& model, const QString& interference) {
            responder_->on("parameter settings", [=](QWidget* d) {
                setField(d, 1001, "1500");
                setField(d, 1006, model);
                setField(d, 1007, interference);
                ModalResponder::pressOk(d);
            });
            responder_->seen.clear();
            app_->window().action(kStartCompute)->trigger();
        };
        answer("interval", "4");
        QCOMPARE(app_->state().meiosisSettings.model, CrossoverModel::Interval);
        QVERIFY(responder_->seen.last().startsWith("end,and the time is:"));
        answer("map", "0");
        QCOMPARE(app_->state().meiosisSettings.model, CrossoverModel::Map);
        QCOMPARE(app_->state().meiosisSettings.interference, 0);
        // Refused before anything runs: a model that is none, and the interval
        // model with an interference of its own.
        for (const auto& [model, interference] : {std::pair{"poisson", "4"}, std::pair{"interval", "2"}}) {
            answer(model, interference);
            QVERIFY2(responder_->seen.join('|').contains(model == std::string("poisson") ? "meiosis model" : "interference 2"),
                     qPrintable(responder_->seen.join('|')));
            QVERIFY(!responder_->seen.join('|').contains("computation is beginning"));
        }
        app_->setMeiosis(CrossoverModel::Map, 4);
    }

    void pointerMovesUpdateTheSnpPane_data() {
        QTest::addColumn<int>("x");
        QTest::addColumn<QString>("pane");
        // 3,000 SNPs fill the bar's 1,250 pixels: 2.4 SNPs a pixel.
        QTest::newRow("inside") << 20 << "SNP:24,Y:300";
        QTest::newRow("at the margin") << 10 << "SNP:0,Y:300";
        QTest::newRow("left of the margin") << 9 << "SNP:2999,Y:300";
        QTest::newRow("past the panel") << 1261 << "SNP:2999,Y:300";
    }
    void pointerMovesUpdateTheSnpPane() {
        QFETCH(int, x);
        QFETCH(QString, pane);
        QTest::mouseMove(view(), QPoint(x, 300));
        QTRY_COMPARE(snpPane(), pane);
    }

    void rightClickShowsTheSnp() {
        QTest::mouseClick(view(), Qt::RightButton, {}, QPoint(20, 300));
        const QString expected = QString::asprintf("This is SNP:%d,genetic map(cM):%f", app_->state().snpPositions[24],
                                                   app_->state().geneticPositions[24]);
        QStringList texts;
        for (const DrawCall& c : app_->canvas().overlay().calls()) {
            if (c.op == DrawCall::Op::TextOut) texts << QString::fromStdString(c.text);
        }
        QCOMPARE(texts, QStringList{expected});
        QCOMPARE(pixel(view(), 405, 805), QColor(255, 255, 0));
    }

    void twoDoubleClicksOpenTheZoomAndOkRunsTheGapMatch() {
        AnalysisState& s = app_->state();
        // A gap is searched in a compute run's result: one runs first, with
        // the meiosis the session has.
        responder_->on("parameter settings", [](QWidget* d) {
            setField(d, 1001, "1000");
            setField(d, 1006, "map");
            setField(d, 1007, "4");
            ModalResponder::pressOk(d);
        });
        app_->window().action(kStartCompute)->trigger();
        QVERIFY(app_->view().hasRun());
        responder_->seen.clear();
        s.mergedSegments = {{100, 400}, {900, 1300}};
        s.gapMatchSegments.clear();
        QStringList fields;
        QColor segmentColour, barColour;
        std::vector<Segment> clipped;
        responder_->on("Zoom in a gap", [&](QWidget* d) {
            fields = fieldTexts(d, {1000, 1001, 1007, 1008});
            clipped = s.zoomSegments;
            auto* canvas = d->findChild<Canvas*>();
            // Gap [278, 1209] at one SNP a pixel: [300, 400) runs from x 32 to 132.
            segmentColour = pixel(canvas, 80, 350);
            barColour = pixel(canvas, 150, 350);
            QTest::mouseDClick(canvas, Qt::LeftButton, {}, QPoint(30, 400));   // SNP 298
            QTest::mouseDClick(canvas, Qt::LeftButton, {}, QPoint(530, 400));  // SNP 798
            QTest::mouseClick(canvas, Qt::RightButton, {}, QPoint(40, 400));
            QTest::mouseClick(canvas, Qt::RightButton, {}, QPoint(44, 400));  // opens "ZUNQ"
            ModalResponder::pressOk(d);
        });
        QTest::mouseDClick(view(), Qt::LeftButton, {}, QPoint(126, 300));  // SNP 278
        QCOMPARE(app_->view().viewState().selectionClicks, 1);
        QVERIFY(responder_->seen.isEmpty());
        QCOMPARE(app_->window().messagePane()->text(), QStringLiteral("gap start: SNP index 278; double-click the gap's end"));
        QTest::mouseDClick(view(), Qt::LeftButton, {}, QPoint(514, 300));  // SNP 1209
        QCOMPARE(app_->window().messagePane()->text(), QStringLiteral("Ready"));

        QCOMPARE(fields, (QStringList{"125", "7.0", "10", "1"}));
        QCOMPARE(clipped, (std::vector<Segment>{{278, 400}, {900, 1209}}));
        QCOMPARE(segmentColour, QColor(255, 0, 0));
        QCOMPARE(barColour, QColor(0, 0, 255));
        QCOMPARE(app_->view().viewState().selectionClicks, 0);
        QCOMPARE(s.zoomParameters.segmentStart, 298);
        QCOMPARE(s.zoomParameters.segmentEnd, 798);
        QCOMPARE(s.contentRange.rangeStart, 308);
        QCOMPARE(s.contentRange.rangeEnd, 312);
        QCOMPARE(responder_->seen.mid(0, 4),
                 (QStringList{"Zoom in a gap", "you have selected a segment with length :500 ",
                              "Please input information and press OK to compute ,or cancel to select again", "ZUNQ"}));
        QCOMPARE(responder_->seen.size(), 5);
        QVERIFY(responder_->seen[4] == "new segment found the end" || responder_->seen[4] == "no new segment found,the end");
        QVERIFY(dir_->exists("gap_result.txt"));
        if (responder_->seen[4] == "new segment found the end") {
            QVERIFY(app_->window().runText()->toPlainText().contains("gap_match"));
        }
    }

    void aReversedOrEmptyGapGetsAMessage_data() {
        QTest::addColumn<int>("second");
        QTest::newRow("left of the first") << 15;
        QTest::newRow("the same pick") << 20;
    }
    void aReversedOrEmptyGapGetsAMessage() {
        QFETCH(int, second);
        QTest::mouseDClick(view(), Qt::LeftButton, {}, QPoint(20, 300));  // SNP 24
        QTest::mouseDClick(view(), Qt::LeftButton, {}, QPoint(second, 300));
        QCOMPARE(responder_->seen, QStringList{QString::fromStdString(emptyGapMessage(24, app_->view().snpAt(second)))});
        QVERIFY(!responder_->seen[0].contains("Zoom"));
        QCOMPARE(app_->view().viewState().selectionClicks, 0);
        // The next pair starts afresh.
        responder_->on("Zoom in a gap", [](QWidget* d) { cancel(d); });
        QTest::mouseDClick(view(), Qt::LeftButton, {}, QPoint(12, 300));
        QTest::mouseDClick(view(), Qt::LeftButton, {}, QPoint(14, 300));
        QCOMPARE(responder_->seen.last(), QStringLiteral("Zoom in a gap"));
    }

    void anEmptyStretchInTheZoomSearchesNothing() {
        // One SNP picked twice in the zoom dialog, then OK: said, and the
        // last find's file and the session's records stay as they were.
        dir_->write("gap_result.txt", "kept\n");
        const std::size_t records = app_->view().records().size();
        selectGapAndStretch(60, 60);
        const auto& z = app_->state().zoomParameters;
        QCOMPARE(z.segmentStart, z.segmentEnd);
        QCOMPARE(responder_->seen.last(), QString::fromStdString(emptyStretchMessage(z.segmentStart, z.segmentEnd)));
        QCOMPARE(dir_->read("gap_result.txt"), std::string("kept\n"));
        QCOMPARE(app_->view().records().size(), records);
        QCOMPARE(app_->window().messagePane()->text(), QStringLiteral("Ready"));
    }

    void aRefusedGapMatchStillEndsTheSelection() {
        // Another process writes results here: the gap match is refused, and
        // the next double-click starts a new selection, as the status bar says.
        test::LockHolder writer(dir_->path());
        selectGapAndStretch(30, 130);
        QVERIFY2(responder_->seen.last().contains("run the command again when it has ended"),
                 qPrintable(responder_->seen.join('|')));
        QCOMPARE(app_->view().viewState().selectionClicks, 0);
        QCOMPARE(app_->window().messagePane()->text(), QStringLiteral("Ready"));
    }

    void cancelStopsTheGapMatchAndChangesNothing() {
        AnalysisState& s = app_->state();
        dir_->write("gap_result.txt", "kept\n");
        s.gapMatchSegments = {{5, 10}};
        s.mergedSegments = {{0, 10}};
        auto& z = s.zoomParameters;
        z.segmentStart = 0;
        z.segmentEnd = 3000;
        z.step = 1;
        z.shiftUnit = 0;
        z.times = 1000000;  // hours of passes, unless Cancel works
        // Once the progress dialog offers Cancel, a user double-clicks the
        // view (which must not start a selection while the search runs), then
        // presses Cancel; both through the window system's windows.
        QStringList buttons;
        QTimer user;
        user.setInterval(20);
        QObject::connect(&user, &QTimer::timeout, [&] {
            for (auto* progress : app_->window().findChildren<QProgressDialog*>()) {
                auto* cancel = progress->findChild<QPushButton*>();
                if (!progress->isVisible() || !cancel || !cancel->isVisible() || !progress->windowHandle()) continue;
                buttons << cancel->text();
                QTest::mouseDClick(app_->window().windowHandle(), Qt::LeftButton, {},
                                   view()->mapTo(&app_->window(), QPoint(20, 300)));
                QTest::mouseClick(progress->windowHandle(), Qt::LeftButton, {},
                                  cancel->mapTo(progress, cancel->rect().center()));
            }
        });
        const QString panelBefore = app_->window().runText()->toPlainText();
        const std::size_t recordsBefore = app_->view().records().size();
        user.start();
        app_->guarded([this] { app_->view().runGapMatch(); });
        user.stop();
        // Every panel as it was: no record of a search that did not happen.
        QCOMPARE(app_->view().records().size(), recordsBefore);
        QCOMPARE(app_->window().runText()->toPlainText(), panelBefore);
        QCOMPARE(buttons.value(0), QStringLiteral("Cancel"));
        QCOMPARE(responder_->seen, QStringList{"gap match cancelled; nothing was changed"});
        QCOMPARE(dir_->read("gap_result.txt"), std::string("kept\n"));
        QCOMPARE(s.gapMatchSegments, (std::vector<Segment>{{5, 10}}));
        QCOMPARE(s.mergedSegments, (std::vector<Segment>{{0, 10}}));
        QCOMPARE(z.segmentStart, 0);
        QCOMPARE(app_->view().viewState().selectionClicks, 0);
        z = ZoomParameters{};
    }

    void errorsAppearInMessageBoxes() {
        // A refused run value during a command.
        responder_->on("parameter settings", [](QWidget* d) {
            setField(d, 1001, "5000");
            ModalResponder::pressOk(d);
        });
        app_->window().action(kStartCompute)->trigger();
        QCOMPARE(responder_->seen.size(), 2);
        QVERIFY2(responder_->seen[1].contains("diseased position 5000 is not a SNP index"), qPrintable(responder_->seen[1]));

        // Bad input at start-up: the message, then an empty window that says
        // what is missing and offers only what works without data.
        responder_->seen.clear();
        test::TempDir broken;
        broken.write("pedigree.ped", "f0 0 0 1\n");
        GuiApp other(broken.path());
        other.setSeed(8);
        QVERIFY(!other.startUp());
        QCOMPARE(responder_->seen.size(), 2);
        QVERIFY2(responder_->seen[1].contains("pedigree.ped"), qPrintable(responder_->seen[1]));
        QCOMPARE(other.state().members.size(), 0u);
        QCOMPARE(other.state().random.fixedSeed(), std::optional<std::uint32_t>(8));  // the session's, still
        other.window().show();
        const QString reason = other.dataMissing();
        QVERIFY2(reason.contains("pedigree.ped:1: found 4 fields, which fits neither layout"), qPrintable(reason));
        QVERIFY(other.window().messagePane()->text().contains(reason));
        QVERIFY(other.canvas().notice().contains(reason));
        QVERIFY(other.window().windowTitle().endsWith(", pedigree.ped (not loaded) - varnock"));
        for (int id : {kStartCompute, kMergeCloseSegments, kExtendSegments}) {
            QVERIFY(!other.window().action(id)->isEnabled());
            QVERIFY(other.window().action(id)->toolTip().contains(reason));
        }
        QVERIFY(other.window().findChild<QAction*>("actionOpenDirectory")->isEnabled());
        QTest::mouseDClick(&other.canvas(), Qt::LeftButton, {}, QPoint(20, 300));  // empty panel: nothing to pick
        QTest::mouseClick(&other.canvas(), Qt::RightButton, {}, QPoint(20, 300));
        QTest::mouseMove(&other.canvas(), QPoint(20, 300));
        QTRY_COMPARE(other.window().snpPane()->text(), QStringLiteral("SNP:0,Y:300"));

        // A reason too long for one line (a deep path) wraps inside the view
        // instead of running off its edge.
        {
            const std::string deep = broken.path() + "/" + std::string(200, 'd');
            std::filesystem::create_directory(deep);
            std::filesystem::copy_file(broken.path() + "/pedigree.ped", deep + "/pedigree.ped");
            responder_->seen.clear();
            QVERIFY(!other.openDirectory(deep));
            QVERIFY(other.canvas().notice().size() > 250);
            const QImage picture = other.canvas().grab().toImage();
            int top = picture.height(), bottom = -1, right = -1;
            for (int y = 0; y < 150; ++y) {
                for (int x = 0; x < picture.width(); ++x) {
                    const QColor c = picture.pixelColor(x, y);
                    if (c.red() > 90 && c.green() < 80 && c.blue() < 80) {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                        right = std::max(right, x);
                    }
                }
            }
            QVERIFY2(bottom - top > other.canvas().fontMetrics().height(), "the notice is on one line");
            QVERIFY(right < other.canvas().noticeArea().right() + 2);
        }

        // Opening a directory that loads enables them again; the results go
        // there from now on.
        responder_->seen.clear();
        QVERIFY(other.openDirectory(dir_->path()));
        QCOMPARE(responder_->seen, QStringList{"Reading data from file, please wait for a while..."});
        QCOMPARE(other.state().members.size(), 50u);
        QVERIFY(other.dataMissing().isEmpty());
        QVERIFY(other.canvas().notice().isEmpty());
        QCOMPARE(other.window().messagePane()->text(), QStringLiteral("Ready"));
        QVERIFY(other.window().action(kStartCompute)->isEnabled());
        // Merge, extend and the gap match work on a compute run's segments:
        // none has run since the data was opened, so they are disabled (a
        // gap picked says why), and an earlier run's files stay as they are.
        dir_->write("linked_region_10f_3500.txt", "an earlier run's merge\n");
        dir_->write("gap_result.txt", "an earlier run's gap match\n");
        for (int id : {kMergeCloseSegments, kExtendSegments}) {
            QVERIFY(!other.window().action(id)->isEnabled());
            QVERIFY(other.window().action(id)->toolTip().contains("Needs a compute run"));
            other.window().action(id)->trigger();
        }
        QTest::mouseDClick(&other.canvas(), Qt::LeftButton, {}, QPoint(100, 300));
        QTest::mouseDClick(&other.canvas(), Qt::LeftButton, {}, QPoint(500, 300));
        QCOMPARE(responder_->seen.last(), QString::fromStdString(noRunMessage("the gap match")));
        QVERIFY(!responder_->seen.contains("Zoom in a gap"));
        QCOMPARE(dir_->read("linked_region_10f_3500.txt"), std::string("an earlier run's merge\n"));
        QCOMPARE(dir_->read("gap_result.txt"), std::string("an earlier run's gap match\n"));
        // After a compute run they are there.
        responder_->on("parameter settings", [](QWidget* d) {
            setField(d, 1001, "1000");
            ModalResponder::pressOk(d);
        });
        other.window().action(kStartCompute)->trigger();
        QVERIFY(other.view().hasRun());
        for (int id : {kStartCompute, kMergeCloseSegments, kExtendSegments}) QVERIFY(other.window().action(id)->isEnabled());
        other.window().action(kMergeCloseSegments)->trigger();
        QVERIFY(responder_->seen.last().startsWith("the end, and"));
        QVERIFY(dir_->read("linked_region_10f_3500.txt") != "an earlier run's merge\n");
        QVERIFY(!broken.exists("linked_region_10f_3500.txt"));
        // And one that does not load disables them once more.
        QVERIFY(!other.openDirectory(broken.path()));
        QVERIFY(!other.window().action(kStartCompute)->isEnabled());
        QCOMPARE(other.state().members.size(), 0u);
    }
};

QTEST_MAIN(WindowTest)
#include "test_window.moc"

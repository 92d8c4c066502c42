// File > Open real family...: the window reads a real family's VCF, pedigree,
// relatives and panel as `varnock detect` does and shows what detect finds.
// The family is one the golden data's compute run exported (its founders
// dropped from the panel), run through detect in the same process: the
// window's tracks hold detect's relatives, its saved BED is detect's stage
// BED and its shared regions make detect's shared_regions.bed byte for byte.
// A refused input shows detect's own message and leaves what was shown.
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

#include "engine/shared_detector.h"
#include "pipeline/pipeline.h"
#include "state/loaders.h"
#include "tests/testlib.h"
#include "ui/qt/gui_app.h"
#include "ui/qt/modal_responder.h"
#include "ui/qt/track_view.h"
#include "ui/run_report.h"

using namespace varnock;
using namespace varnock::qt;

namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The strings `pattern`'s first group matches in `text`, in order.
std::vector<std::string> matches(const std::string& text, const std::string& pattern) {
    std::vector<std::string> out;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
        out.push_back((*it)[1]);
    }
    return out;
}

void setField(QWidget* dialog, int id, const std::string& text) {
    dialog->findChild<QLineEdit*>(QStringLiteral("field%1").arg(id))->setText(QString::fromStdString(text));
}

}  // namespace

class WindowRealFamilyTest : public QObject {
    Q_OBJECT

    test::TempDir dir_;
    std::string family_, pedigree_, children_, founders_;
    std::string detected_;  ///< detect's --out
    std::unique_ptr<ModalResponder> responder_;

    std::string at(const std::string& name) const { return dir_.path() + "/" + name; }

    /// Answers the real-family dialog with `files`, from the File menu.
    void openFromTheMenu(GuiApp& app, const RealFamilyFiles& files) {
        responder_->on("open real family", [files](QWidget* d) {
            setField(d, RealFamilyChoice::kVcf, files.vcf);
            setField(d, RealFamilyChoice::kPedigree, files.pedigree);
            setField(d, RealFamilyChoice::kChildren, files.children);
            setField(d, RealFamilyChoice::kDirectory, files.directory);
            setField(d, RealFamilyChoice::kDropSamples, files.dropSamples);
            ModalResponder::pressOk(d);
        });
        app.window().action(kOpenRealFamily)->trigger();
    }

    RealFamilyFiles goodFiles() const { return {family_, pedigree_, children_, dir_.path(), founders_}; }

    /// varnock detect's arguments for `files`, with the default detector.
    std::vector<std::string> detectArgs(const RealFamilyFiles& f, const std::string& out) const {
        return {"detect", "--quiet", "--vcf", f.vcf, "--reference", f.directory + "/" + kReferencePanelFile,
                "--map", f.directory + "/" + kGeneticMapFile, "--pedigree", f.pedigree, "--children", f.children,
                "--drop-samples", f.dropSamples, "--out", out};
    }

private slots:
    void initTestCase() {
        test::copyGoldenData(dir_);
        // A compute run of the golden data, its family exported as a VCF:
        // detected with the run's founders out of the panel, it finds the
        // run's segments (tests/detect_real.sh).
        const test::CommandResult run =
            test::runCommand({"--quiet", "--dir", dir_.path(), "--out", at("c"), "--seed", "9", "--summary",
                              at("c/summary.json"), "--export-vcf", at("c/family.vcf.gz"), "compute",
                              "--position", "1200"});
        QCOMPARE(run.status, 0);
        const std::vector<std::string> founders =
            matches(readText(at("c/summary.json")), "\"founder_samples\": \\[([^\\]]*)\\]");
        QCOMPARE(founders.size(), std::size_t{1});
        founders_ = std::regex_replace(founders[0], std::regex("[\" ]"), "");
        family_ = at("c/family.vcf.gz");
        pedigree_ = at("c/family.fam");
        children_ = at("children.ped");
        detected_ = at("d");
        const test::CommandResult detect = test::runCommand(detectArgs(goodFiles(), detected_));
        QVERIFY2(detect.status == 0, detect.err.c_str());
        responder_ = std::make_unique<ModalResponder>();
    }

    /// Through the menu and the dialog: the Tracks tab holds detect's
    /// relatives and regions, the pedigree marks them, the run panel tells
    /// the detection, and what the window saves is what detect wrote.
    void opensWhatDetectFinds() {
        GuiApp app(dir_.path());
        app.setSeed(9);
        QVERIFY(app.startUp());
        openFromTheMenu(app, goodFiles());
        const ShownRealFamily* real = app.realFamily();
        QVERIFY(real);
        QCOMPARE(app.window().tabs()->currentWidget(), static_cast<QWidget*>(app.window().trackTab()));

        // The relatives, as children.ped lists them, affected first, each a
        // row of calls; the sharing row above them.
        std::vector<std::string> listed, affectedFirst;
        std::istringstream lines(readText(children_));
        std::string id, unused, status, rest;
        std::vector<std::string> unaffected;
        while (lines >> id >> unused >> status && std::getline(lines, rest)) {
            listed.push_back(id);
            (status == "0" ? affectedFirst : unaffected).push_back(id);
        }
        affectedFirst.insert(affectedFirst.end(), unaffected.begin(), unaffected.end());
        const TrackSet& tracks = app.window().trackTab()->canvas()->tracks();
        std::vector<std::string> rows;
        int sharing = 0;
        for (const Track& t : tracks.tracks) {
            if (t.kind == TrackKind::Genotypes) rows.push_back(t.label);
            sharing += t.kind == TrackKind::Sharing ? 1 : 0;
        }
        QCOMPARE(rows, affectedFirst);
        QCOMPARE(sharing, 1);
        const std::string stageBed = readText(detected_ + "/linked_region_10f.bed");

        // The stages: the BED the window saves (the toolbar's Save) is
        // detect's stage BED; the TSV has no true region either.
        QVERIFY(stageBed.find("detected") != std::string::npos);  // something was found to compare
        for (const char* name : {"saved.bed", "saved.tsv"}) {
            responder_->on("Save the run", [path = QString::fromStdString(at(name))](QWidget* d) {
                auto* files = qobject_cast<QFileDialog*>(d);
                files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
                QMetaObject::invokeMethod(files, "accept");
            });
            app.window().action(kFileSave)->trigger();
        }
        QCOMPARE(readText(at("saved.bed")), stageBed);
        const std::string table = readText(at("saved.tsv"));
        QVERIFY(table.rfind("stage\tfirst_snp", 0) == 0 && table.find("\ndetected\t") != std::string::npos);
        QVERIFY(table.find("true_region") == std::string::npos);
        // The shared detector's regions, in the track and as detect's file.
        const CommandRecord& record = real->records.back();
        QVERIFY(record.run.detector == Detector::Shared);
        QVERIFY(!record.run.shared.empty());
        std::string bed;
        const SharedModel model = sharedModelOf(real->state.diseaseModel, record.run.detectErrorRate);
        appendSharedRegionsBed(bed, real->state, record.run.shared, sharedProvenance(real->state, model, std::nullopt));
        QCOMPARE(bed, readText(detected_ + "/shared_regions.bed"));
        std::vector<Segment> regionRow;
        for (const Track& t : tracks.tracks) {
            if (t.kind == TrackKind::SharedRegions) regionRow = t.segments;
        }
        QCOMPARE(regionRow.size(), record.run.shared.size());
        for (std::size_t k = 0; k < regionRow.size(); ++k) {
            QCOMPARE(regionRow[k].start, record.run.shared[k].start);
            QCOMPARE(regionRow[k].end, record.run.shared[k].end);
        }

        // The pedigree marks every relative genotyped.
        const std::string& drawing = app.window().pedigree()->drawing().svg;
        std::vector<std::string> marked = matches(drawing, "<title>([^,<]+),[^<]*genotyped");
        std::sort(marked.begin(), marked.end());
        std::sort(listed.begin(), listed.end());
        QCOMPARE(marked, listed);
        // The run panel: no seed, the detect line that repeats it, the
        // regions; a simulation's commands wait with a reason.
        const QString panel = app.window().runText()->toPlainText();
        QVERIFY2(panel.contains(QStringLiteral("no seed")), qPrintable(panel));
        QVERIFY(panel.contains(QStringLiteral("repeat with: varnock detect --vcf ")));
        QVERIFY(panel.contains(QStringLiteral("shared_1: SNPs")));
        QVERIFY(app.window().saveBedButton()->isEnabled());
        for (int id : {kStartCompute, kMergeCloseSegments, kExtendSegments, kExportReport}) {
            QVERIFY(!app.window().action(id)->isEnabled());
            QVERIFY(!app.window().action(id)->toolTip().isEmpty());
        }
        QVERIFY(app.window().windowTitle().startsWith(QStringLiteral("real family ")));

        // Open directory... brings the simulation back, commands enabled.
        QVERIFY(app.openDirectory(dir_.path()));
        QVERIFY(!app.realFamily());
        QVERIFY(app.window().action(kStartCompute)->isEnabled());
        QVERIFY(app.window().action(kExportReport)->isEnabled());
    }

    /// Bad input: the box says what detect says on standard error (without
    /// its "varnock: " prefix), and what was shown stays: first the
    /// simulation's data, then a real family opened since.
    void refusesAsDetectDoesAndKeepsWhatWasShown_data() {
        QTest::addColumn<QString>("which");
        QTest::newRow("VCF off the panel") << "off";
        QTest::newRow("relative missing from the VCF") << "missing";
        QTest::newRow("unreadable file") << "unreadable";
    }
    void refusesAsDetectDoesAndKeepsWhatWasShown() {
        QFETCH(QString, which);
        RealFamilyFiles bad = goodFiles();
        if (which == "off") {
            // One record, at a position the panel does not have.
            dir_.write("off.vcf",
                       "##fileformat=VCFv4.2\n##contig=<ID=1>\n"
                       "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
                       "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tm40\n"
                       "1\t7\trs0\tA\tG\t.\t.\t.\tGT\t0/1\n");
            bad.vcf = at("off.vcf");
        } else if (which == "missing") {
            // A relative the pedigree and children.ped have (unaffected
            // both) but the VCF does not.
            std::istringstream fam(readText(pedigree_));
            std::string familyId;
            fam >> familyId;
            dir_.write("more_children.ped", readText(children_) + "nobody\t0\t1\n");
            dir_.write("more.fam", readText(pedigree_) + familyId + " nobody 0 0 1 1\n");
            bad.children = at("more_children.ped");
            bad.pedigree = at("more.fam");
        } else {
            bad.pedigree = at("no_such.ped");
        }
        const test::CommandResult detect = test::runCommand(detectArgs(bad, at("bad")));
        QCOMPARE(detect.status, 2);
        // Its last line: htslib may warn before it.
        std::string said = detect.err.substr(0, detect.err.size() - 1);
        said = std::regex_replace(said.substr(said.rfind('\n') + 1), std::regex("^varnock: "), "");

        GuiApp app(dir_.path());
        QVERIFY(app.startUp());
        const std::size_t snps = app.state().snpCount();
        responder_->seen.clear();
        openFromTheMenu(app, bad);
        QVERIFY2(responder_->seen.contains(QString::fromStdString(said)),
                 qPrintable(responder_->seen.join(" | ") + " / expected " + QString::fromStdString(said)));
        QVERIFY(!app.realFamily());
        QCOMPARE(app.state().snpCount(), snps);
        QVERIFY(app.window().action(kStartCompute)->isEnabled());

        QVERIFY(app.openRealFamily(goodFiles()));
        const std::string shown = runReportBed(app.realFamily()->state, app.realFamily()->records);
        const QString title = app.window().windowTitle();
        responder_->seen.clear();
        QVERIFY(!app.openRealFamily(bad));
        QVERIFY(responder_->seen.contains(QString::fromStdString(said)));
        QVERIFY(app.realFamily());
        QCOMPARE(runReportBed(app.realFamily()->state, app.realFamily()->records), shown);
        QCOMPARE(app.window().windowTitle(), title);
        QVERIFY(!app.window().trackTab()->canvas()->tracks().tracks.empty());
    }

    /// varnock-gui --vcf opens the family at start; its companions want it.
    void commandLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("family") << QStringList{"--vcf", "f.vcf.gz", "--children", "c.ped", "--drop-samples", "A,B", "d"}
                                << true;
        QTest::newRow("children alone") << QStringList{"--children", "c.ped"} << false;
        QTest::newRow("carrier of a real family") << QStringList{"--vcf", "f.vcf", "--carrier", "x"} << false;
    }
    void commandLine() {
        QFETCH(QStringList, args);
        QFETCH(bool, accepted);
        GuiArguments parsed;
        QString said;
        QCOMPARE(parseGuiArguments(args, parsed, said) == GuiParse::Run, accepted);
        if (accepted) {
            QCOMPARE(parsed.vcf, std::string("f.vcf.gz"));
            QCOMPARE(parsed.children, std::string("c.ped"));
            QCOMPARE(parsed.dropSamples, std::string("A,B"));
        } else {
            QVERIFY(said.startsWith(QStringLiteral("error: ")));
        }
    }
};

QTEST_MAIN(WindowRealFamilyTest)
#include "test_window_real_family.moc"

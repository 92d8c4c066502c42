// The window on any pedigree and window the command line takes: a PLINK
// family opened from the window computes the very files `varnock --pedigree`
// writes with the same seed; the parameter dialog's window field takes N or
// XcM as `compute --window` does and refuses what it refuses; a refused
// pedigree leaves the failed start-up state; varnock-gui's own options.
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <cmath>
#include <memory>
#include <regex>

#include "tests/testlib.h"
#include "ui/qt/gui_app.h"
#include "ui/qt/modal_responder.h"

using namespace varnock;
using namespace varnock::qt;

namespace {

// Every file the compute run writes.
const char* const kRunFiles[] = {"test_of_meiosis.txt", "genotype.txt",         "linked_region_10f.txt",
                                 "linked_region_10f.bed", "diseased_region.bed", "disease_haplotype.bed"};

std::string masked(const std::string& text) {
    static const std::regex elapsed("the times is .* minutes");
    return std::regex_replace(text, elapsed, "the times is <elapsed> minutes");
}

void setField(QWidget* dialog, int id, const QString& text) {
    dialog->findChild<QLineEdit*>(QStringLiteral("field%1").arg(id))->setText(text);
}

QString fieldText(QWidget* dialog, int id) {
    return dialog->findChild<QLineEdit*>(QStringLiteral("field%1").arg(id))->text();
}

/// The golden data with the golden PLINK family beside it.
void writeFamily(const test::TempDir& dir) {
    test::copyGoldenData(dir);
    test::copyGoldenFamily(dir);
}

}  // namespace

class WindowPedigreeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ModalResponder> responder_;

    /// Runs compute from the menu with these diseased position and window texts.
    void computeFromTheMenu(GuiApp& app, const QString& window, QString* shownWindow = nullptr) {
        responder_->on("parameter settings", [&](QWidget* d) {
            if (shownWindow) *shownWindow = fieldText(d, 1005);
            setField(d, 1001, "1200");
            setField(d, 1005, window);
            ModalResponder::pressOk(d);
        });
        app.window().action(kStartCompute)->trigger();
    }

    /// Parses the data row's `args` as varnock-gui does into `a`, checking
    /// that they are accepted, or refused with the row's `problem` (varnock's
    /// own words for the same option) and a pointer to --help; true when
    /// accepted.
    bool parseRow(GuiArguments& a) {
        QFETCH(QStringList, args);
        QFETCH(QString, problem);
        QString said;
        const bool accepted = parseGuiArguments(args, a, said) == GuiParse::Run;
        if (!QTest::qVerify(accepted == problem.isEmpty(), "accepted as the row says", qPrintable(said), __FILE__,
                            __LINE__)) {
            return false;
        }
        if (!accepted) {
            QTest::qVerify(said.startsWith(problem) && said.endsWith("Run with --help for more information."), "the refusal", qPrintable(said),
                           __FILE__, __LINE__);
        }
        return accepted;
    }

private slots:
    void initTestCase() { responder_ = std::make_unique<ModalResponder>(); }
    void cleanupTestCase() { responder_.reset(); }
    void init() { responder_->seen.clear(); }

    void aPlinkFamilyComputesAsOnTheCommandLine() {
        // children before parents, four founders, the carrier on line 9,
        // unknown phenotypes 0 and -9
        std::map<std::string, std::string> expected;
        {
            test::TempDir cli;
            writeFamily(cli);
            const auto r = test::runCommand({"--quiet", "--seed", "11", "--pedigree", "family.fam", "compute",
                                             "--position", "1200", "--window", "200"});
            QCOMPARE(r.status, 0);
            for (const char* f : kRunFiles) expected[f] = masked(cli.read(f));
        }
        test::TempDir dir;
        writeFamily(dir);
        GuiApp app(dir.path());
        app.setSeed(11);
        QVERIFY(app.startUp());  // pedigree.ped first, as a user starts
        QCOMPARE(app.state().members.size(), 50u);
        // File > Open pedigree...: the file dialog, then the carrier and
        // founder pool, left as they are.
        QStringList options;
        responder_->on("Open pedigree", [&](QWidget* d) {
            auto* files = qobject_cast<QFileDialog*>(d);
            // Typed into the file name field, as a user does.
            files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("family.fam"));
            QMetaObject::invokeMethod(files, "accept");
        });
        responder_->on("pedigree options", [&](QWidget* d) {
            options << fieldText(d, 1000) << fieldText(d, 1001);
            ModalResponder::pressOk(d);
        });
        responder_->seen.clear();
        app.window().findChild<QAction*>("actionOpenPedigree")->trigger();
        QCOMPARE(options, (QStringList{"", "0"}));
        QVERIFY2(app.dataMissing().isEmpty(), qPrintable(app.dataMissing()));
        QCOMPARE(responder_->seen, (QStringList{"Open pedigree", "pedigree options",
                                                "Reading data from file, please wait for a while..."}));
        QCOMPARE(app.state().members.size(), 12u);
        QCOMPARE(app.state().computeParameters.peopleCount, 12);
        QCOMPARE(app.state().computeParameters.inputCount, 6);

        responder_->seen.clear();
        computeFromTheMenu(app, QStringLiteral("200"));
        QCOMPARE(responder_->seen.size(), 3);
        QVERIFY(responder_->seen[2].startsWith("end,and the time is:"));
        for (const char* f : kRunFiles) QCOMPARE(masked(dir.read(f)), expected[f]);
    }

    void theWindowFieldTakesSnpsOrCentimorgans() {
        test::TempDir dir;
        writeFamily(dir);
        GuiApp app(dir.path());
        app.setSeed(11);
        app.setPedigree("family.fam", "", 0);
        QVERIFY(app.startUp());
        const AnalysisState& s = app.state();
        const double span = s.geneticPositions.back() - s.geneticPositions.front();
        const int snps = static_cast<int>(s.snpCount());
        // The rule, worked out here: max(2, truncate(X * SNP count / span)).
        const double cM = 0.25 * span;
        const int window = std::max(2, static_cast<int>(cM * snps / span));
        const QString text = QString::number(cM, 'g', 17) + QStringLiteral("cM");

        QString shown;
        computeFromTheMenu(app, text, &shown);
        QCOMPARE(shown, QStringLiteral("500"));  // the default, as before
        QVERIFY2(responder_->seen.last().startsWith("end,and the time is:"), qPrintable(responder_->seen.join('|')));
        QCOMPARE(s.computeParameters.window, window);
        QVERIFY(dir.read("linked_region_10f.txt").find("gap is no longer than " + std::to_string(3 * window)) !=
                std::string::npos);
        // The field keeps the text in cM: the next panel may differ.
        computeFromTheMenu(app, QStringLiteral("300"), &shown);
        QCOMPARE(shown, text);
        QCOMPARE(s.computeParameters.window, 300);
        responder_->on("parameter settings", [&](QWidget* d) {
            shown = fieldText(d, 1005);
            qobject_cast<QDialog*>(d)->reject();
        });
        app.window().action(kStartCompute)->trigger();
        QCOMPARE(shown, QStringLiteral("300"));
    }

    void aRefusedWindowRunsNothing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("too small") << "9" << "window 9 SNPs does not fit the panel of 2400 SNPs (expected 10 to 2400)";
        QTest::newRow("too large") << "2401" << "window 2401 SNPs does not fit the panel of 2400 SNPs";
        // Named as typed, beside the SNPs it became, as the command line names it.
        QTest::newRow("too few cM") << "0.0001cM" << "window 0.0001cM (2 SNPs on this map) does not fit the panel";
        QTest::newRow("zero cM") << "0cM" << "is not positive (expected e.g. 0.5cM)";
        QTest::newRow("no window") << "5 SNPs" << "--window: expected N SNPs or XcM, got '5 SNPs'";
    }
    void aRefusedWindowRunsNothing() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        test::TempDir dir;
        writeFamily(dir);
        GuiApp app(dir.path());
        app.setSeed(11);
        app.setPedigree("family.fam", "", 0);
        QVERIFY(app.startUp());
        responder_->seen.clear();
        computeFromTheMenu(app, text);
        QCOMPARE(responder_->seen.size(), 2);
        QVERIFY2(responder_->seen[1].contains(message), qPrintable(responder_->seen[1]));
        QVERIFY(!dir.exists("linked_region_10f.txt"));
        QVERIFY(!dir.exists("test_of_meiosis.txt"));
        QVERIFY(!app.view().hasRun());
    }

    void aRefusedPedigreeLeavesTheFailedStartUpState() {
        test::TempDir dir;
        writeFamily(dir);
        // g2, the only affected founder, made unaffected: nobody can carry
        // the allele in.
        std::string fam = dir.read("family.fam");
        fam.replace(fam.find("FAM g2 0 0 2 2"), 14, "FAM g2 0 0 2 1");
        dir.write("none.fam", fam);
        GuiApp app(dir.path());
        app.setSeed(11);
        QVERIFY(app.startUp());
        responder_->seen.clear();
        QVERIFY(!app.openPedigree("none.fam", "", 0));
        QCOMPARE(responder_->seen.size(), 2);
        QVERIFY2(responder_->seen[1].contains("none.fam") && responder_->seen[1].contains("affected"),
                 qPrintable(responder_->seen[1]));
        QVERIFY(!app.dataMissing().isEmpty());
        QCOMPARE(app.state().members.size(), 0u);
        QVERIFY(!app.window().action(kStartCompute)->isEnabled());
        QVERIFY(app.window().action(kStartCompute)->toolTip().contains(app.dataMissing()));
        // A carrier that is no founder, and a founder pool beyond the panel.
        QVERIFY(!app.openPedigree("family.fam", "k1", 0));
        QVERIFY2(app.dataMissing().contains("k1"), qPrintable(app.dataMissing()));
        QVERIFY(!app.openPedigree("family.fam", "", 100000));
        QVERIFY2(app.dataMissing().contains("founder pool of 100000"), qPrintable(app.dataMissing()));
        // The same family with its carrier named loads, and Open directory
        // goes back to the directory's own pedigree.ped.
        QVERIFY(app.openPedigree("family.fam", "g2", 0));
        QCOMPARE(app.state().members.size(), 12u);
        QVERIFY(app.window().action(kStartCompute)->isEnabled());
        QVERIFY(app.openDirectory(dir.path()));
        QCOMPARE(app.state().members.size(), 50u);
        QVERIFY(app.options().pedigreeFile.empty() && app.options().carrier.empty());
    }

    void theLoadingsWarningsAreShownOnce() {
        test::TempDir dir;
        writeFamily(dir);
        // A further affected founder without descendants: with the carrier
        // named it loads, with a warning the command line prints too. (Every
        // status known: with unknown ones the carrier draw would refuse an
        // affected founder who cannot carry the allele.)
        std::string family = dir.read("family.fam");
        family.replace(family.find(" -9\n"), 4, " 1\n");
        family.replace(family.find("k6 c2 s2 2 0"), 12, "k6 c2 s2 2 1");
        dir.write("two.fam", family + "FAM x1 0 0 1 2\n");
        GuiApp app(dir.path());
        app.setSeed(11);
        app.setPedigree("two.fam", "g2", 0);
        responder_->seen.clear();
        QVERIFY(app.startUp());
        QCOMPARE(responder_->seen.size(), 2);
        QVERIFY2(responder_->seen[1].startsWith("warning: two.fam:13: founder 'x1' is marked affected, but only the "
                                                "carrier 'g2' (line 9) has the disease allele"),
                 qPrintable(responder_->seen[1]));
        QVERIFY(app.state().warnings.empty());
        // A compute run repeats no warning already shown.
        responder_->seen.clear();
        computeFromTheMenu(app, QStringLiteral("200"));
        QVERIFY2(responder_->seen.last().startsWith("end,and the time is:"), qPrintable(responder_->seen.join('|')));
        QVERIFY2(!responder_->seen.join('|').contains("warning:"), qPrintable(responder_->seen.join('|')));
    }

    void theModelFieldsPutAModelInForce() {
        // The dialog's penetrance, phenocopy and K give the files `varnock`
        // writes with those options and the same seed; a value out of range
        // is refused in a box and leaves the model as it was.
        const QStringList model{"0.8", "0.02", "1"};
        std::map<std::string, std::string> expected;
        {
            test::TempDir cli;
            test::copyGoldenData(cli);
            const auto r = test::runCommand({"--quiet", "--seed", "11", "--penetrance", "0.8", "--phenocopy", "0.02",
                                             "--max-missing-affected", "1", "compute", "--position", "1200",
                                             "--window", "200"});
            QVERIFY2(r.status == 0, r.err.c_str());
            for (const char* f : kRunFiles) expected[f] = masked(cli.read(f));
        }
        test::TempDir dir;
        test::copyGoldenData(dir);
        GuiApp app(dir.path());
        app.setSeed(11);
        QVERIFY(app.startUp());
        QVERIFY(!app.state().carriersDrawn);
        auto runWith = [&](const QStringList& values, QStringList* shown) {
            responder_->on("parameter settings", [&](QWidget* d) {
                if (shown) *shown = {fieldText(d, 1020), fieldText(d, 1021), fieldText(d, 1022)};
                setField(d, 1001, "1200");
                setField(d, 1005, "200");
                for (int k = 0; k < 3; ++k) setField(d, 1020 + k, values[k]);
                ModalResponder::pressOk(d);
            });
            responder_->seen.clear();
            app.window().action(kStartCompute)->trigger();
        };
        QStringList shown;
        runWith({"1.5", "0.02", "1"}, &shown);
        QCOMPARE(shown, (QStringList{"1.0", "0.0", "0"}));
        QVERIFY2(responder_->seen.join('|').contains("penetrance 1.5 is not a probability (expected 0 to 1)"),
                 qPrintable(responder_->seen.join('|')));
        QCOMPARE(app.state().diseaseModel.penetrance, 1.0);
        QVERIFY(!dir.exists("linked_region_10f.txt"));

        runWith(model, nullptr);
        QVERIFY2(responder_->seen.last().startsWith("end,and the time is:"), qPrintable(responder_->seen.join('|')));
        const DiseaseModel& m = app.state().diseaseModel;
        QCOMPARE(m.penetrance, 0.8);
        QCOMPARE(m.phenocopy, 0.02);
        QCOMPARE(m.maxMissingAffected, 1);
        QVERIFY(app.state().carriersDrawn);
        for (const char* f : kRunFiles) QCOMPARE(masked(dir.read(f)), expected[f]);
        runWith(model, &shown);
        QCOMPARE(shown, (QStringList{"0.8", "0.02", "1"}));
        // The session's model outlives loading the data again.
        QVERIFY(app.openDirectory(dir.path()));
        QCOMPARE(app.state().diseaseModel.penetrance, 0.8);
        QVERIFY(app.state().carriersDrawn);
    }

    void theModelOptions_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("problem");  // empty: accepted
        QTest::addColumn<QString>("parsed");   // F|R|K
        QTest::newRow("defaults") << QStringList{"d"} << "" << "1|0|0";
        QTest::newRow("all") << QStringList{"--penetrance", "0.8", "--phenocopy=0.02", "--max-missing-affected", "1", "d"}
                             << "" << "0.8|0.02|1";
        QTest::newRow("F above 1") << QStringList{"--penetrance", "1.5"}
                                   << "error: --penetrance: expected a probability from 0 to 1, got 1.5" << "";
        QTest::newRow("R not a number") << QStringList{"--phenocopy", "nan"}
                                        << "error: --phenocopy: expected a probability from 0 to 1, got nan" << "";
        QTest::newRow("K negative") << QStringList{"--max-missing-affected", "-1"}
                                    << "error: --max-missing-affected: Value -1 not in range 0 to 1000000" << "";
    }
    void theModelOptions() {
        QFETCH(QString, parsed);
        GuiArguments a;
        if (!parseRow(a)) return;
        QCOMPARE(QStringLiteral("%1|%2|%3").arg(a.model.penetrance).arg(a.model.phenocopy).arg(a.model.maxMissingAffected),
                 parsed);
    }

    void theCommandLineOptions_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("problem");  // empty: accepted
        QTest::addColumn<QString>("parsed");   // dir|pedigree|carrier|pool|meiosis|interference|error|missing
        QTest::newRow("none") << QStringList{} << "" << ".|||0|map|4|0|0";
        QTest::newRow("dir") << QStringList{"d"} << "" << "d|||0|map|4|0|0";
        QTest::newRow("all") << QStringList{"--pedigree", "f.fam", "--carrier", "g2", "--founder-pool", "40", "d"}
                             << "" << "d|f.fam|g2|40|map|4|0|0";
        QTest::newRow("with =") << QStringList{"d", "--pedigree=f.fam", "--founder-pool=7"} << ""
                                << "d|f.fam||7|map|4|0|0";
        QTest::newRow("two dirs") << QStringList{"d", "e"} << "error: The following argument was not expected: e" << "";
        QTest::newRow("no value") << QStringList{"d", "--carrier"} << "error: --carrier: 1 required TEXT missing" << "";
        QTest::newRow("pool 0") << QStringList{"--founder-pool", "0"}
                                << "error: --founder-pool: Value 0 not in range 1 to 1000000000" << "";
        QTest::newRow("pool text") << QStringList{"--founder-pool", "x"}
                                   << "error: --founder-pool: expected a decimal integer, got 'x'" << "";
        QTest::newRow("meiosis") << QStringList{"--meiosis", "interval", "d"} << "" << "d|||0|interval|4|0|0";
        QTest::newRow("interference") << QStringList{"--interference=0"} << "" << ".|||0|map|0|0|0";
        QTest::newRow("errors") << QStringList{"--error-rate", "0.01", "--missing-rate=0.02"} << ""
                                << ".|||0|map|4|0.01|0.02";
        QTest::newRow("model text") << QStringList{"--meiosis", "poisson"}
                                    << "error: --meiosis: poisson not in {map,interval}" << "";
        QTest::newRow("interference text") << QStringList{"--interference", "-1"}
                                           << "error: --interference: Value -1 not in range 0 to 1000" << "";
        QTest::newRow("interval's own") << QStringList{"--meiosis", "interval", "--interference", "2"}
                                        << "error: --interference 2 goes with --meiosis map" << "";
        QTest::newRow("rates above 1") << QStringList{"--error-rate", "0.6", "--missing-rate", "0.5"}
                                       << "error: --error-rate 0.600000 and --missing-rate 0.500000 add up to more than 1"
                                       << "";
        QTest::newRow("a command line option") << QStringList{"--window", "200"}
                                               << "error: The following argument was not expected: --window" << "";
        QTest::newRow("help") << QStringList{"--help"} << "" << "told";
    }
    void theCommandLineOptions() {
        QFETCH(QStringList, args);
        QFETCH(QString, parsed);
        if (parsed == "told") {
            // --help and --version are told, with or without the toolkit's
            // own options beside them, before any window exists.
            for (const QStringList& given : {args, QStringList{"-platform", "offscreen"} + args}) {
                GuiArguments a;
                QString said;
                QCOMPARE(parseGuiArguments(given, a, said, true), GuiParse::Told);
                QVERIFY2(said.contains("--pedigree") && said.contains("--error-rate") && said.contains("DIR"),
                         qPrintable(said));
            }
            return;
        }
        GuiArguments a;
        if (!parseRow(a)) return;
        QCOMPARE(QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                     .arg(QString::fromStdString(a.dataDir), QString::fromStdString(a.pedigree),
                          QString::fromStdString(a.carrier))
                     .arg(a.founderPool)
                     .arg(a.meiosis.model == CrossoverModel::Map ? "map" : "interval")
                     .arg(a.meiosis.interference)
                     .arg(a.meiosis.errorRate)
                     .arg(a.meiosis.missingRate),
                 parsed);
    }
};

QTEST_MAIN(WindowPedigreeTest)
#include "test_window_pedigree.moc"

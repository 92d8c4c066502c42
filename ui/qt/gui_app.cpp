/*
 * Runs a window session over one AnalysisState, which is filled from a data directory, or over a
 * real family held apart in real_. The constructor wires canvas, window and host together;
 * startUp() then loads the data. Window commands go through guarded(), which turns exceptions into
 * message boxes, and refreshPanels() afterwards redraws the panels from whichever state is shown.
 * Opening other data first empties the store with dropData(), which carries the session's seed,
 * dialog values and disease model across. Two free functions at the end read the command line and
 * choose the seed.
 */
#include "ui/qt/gui_app.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <new>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QSaveFile>

#include "engine/engine.h"
#include "engine/errors.h"
#include "picture/plot.h"
#include "options/meiosis_options.h"
#include "options/model_options.h"
#include "options/shared_options.h"
#include "state/errors.h"
#include "state/text_io.h"
#include "ui/dialogs.h"
#include "ui/run_report.h"
#include "picture/pedigree.h"
#include "engine/last_run.h"
#include "picture/report.h"
#include "picture/tracks.h"
#include "ui/genome_results.h"
#include "ui/qt/genome_tab.h"
#include "ui/qt/track_view.h"
#include "simulation/simulation.h"
#ifdef VARNOCK_HAVE_PREPARE
#include "options/family_loader.h"
#include "pipeline/pipeline.h"
#include "state/loaders.h"
#include "state/line_reader.h"
#include "state/output_file.h"
#endif

namespace varnock::qt {

namespace {

// Results are written where the input is read. openDirectory() also changes both paths together.
RunOptions optionsFor(const std::string& dataDir) {
    RunOptions options;
    options.dataDir = dataDir;
    options.outDir = dataDir;
    // Crossovers follow the genetic map, as on the command line, so the
    // window's run is the command line's run with the same seed.
    options.meiosis.model = CrossoverModel::Map;
    return options;
}

}  // namespace

// Tells whether the platform plugin Qt would use can find a display. The command line wins over
// QT_QPA_PLATFORM, and the last -platform wins over earlier ones. The loop stops one short of the
// end, so a trailing -platform without a value is ignored.
bool displayAvailable(const QStringList& args) {
    QString platform = QString::fromLocal8Bit(qgetenv("QT_QPA_PLATFORM"));
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == QStringLiteral("-platform") || args[i] == QStringLiteral("--platform")) platform = args[i + 1];
    }
    // A platform may carry parameters after a colon, and only the name before it counts:
    // "offscreen:x" is compared as "offscreen".
    platform = platform.section(QLatin1Char(':'), 0, 0);
    // These plugins draw without an X11 or Wayland server, so neither display variable is needed
    // for them.
    for (const char* headless : {"offscreen", "minimal", "vnc", "eglfs", "linuxfb", "minimalegl"}) {
        if (platform == QLatin1String(headless)) return true;
    }
    // A named platform needs its own server: xcb with only WAYLAND_DISPLAY set is not available.
    // With no platform named, or one not listed here, either variable will do. A variable set to
    // an empty text counts as not set.
    if (platform == QStringLiteral("xcb")) return !qgetenv("DISPLAY").isEmpty();
    if (platform.startsWith(QStringLiteral("wayland"))) return !qgetenv("WAYLAND_DISPLAY").isEmpty();
    return !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

QString errorText(std::exception_ptr error) { return QString::fromUtf8(describeError(error).text); }

GuiApp::GuiApp(const std::string& dataDir)
    : options_(optionsFor(dataDir)), view_(state_, host_, options_), content_(state_), zoom_(state_, host_, content_, view_.viewState()), canvas_(new Canvas) {
    canvas_->setObjectName(QStringLiteral("view"));
    canvas_->onPaint = [this](Surface& paint) {
        view_.OnDraw(paint);
        host_.painted();
    };
    canvas_->onMouseMove = [this](int x, int y) { view_.OnMouseMove(x, y); };
    canvas_->onRightPress = [this](int x, int y) { view_.OnRButtonDown(x, y); };
    canvas_->onDoubleClick = [this](int x, int y) {
        // Told after the pick whatever it led to, a refused or failed gap
        // match included, so the status bar never asks for a pick that is
        // no longer awaited.
        const std::size_t before = view_.records().size();
        // The exception goes on after afterPick(), so the failure is still reported by whoever
        // runs this handler.
        try {
            view_.OnLButtonDblClk(x, y);
        } catch (...) {
            afterPick(before);
            throw;
        }
        afterPick(before);
    };
    canvas_->guard = [this](const std::function<void()>& handler) { guarded(handler); };

    MainWindow::Commands commands;
    // Wraps a member function of the view as a menu command. guarded() swallows ordinary
    // exceptions, so the panels are refreshed and warnings shown after a failed command too, which
    // covers anything it changed before failing.
    auto command = [this](void (DozozeveDaza::*handler)()) {
        return [this, handler] {
            guarded([this, handler] { (view_.*handler)(); });
            refreshPanels();
            showWarnings();
        };
    };
    commands.startCompute = command(&DozozeveDaza::OnStartCompute);
    commands.mergeCloseSegments = command(&DozozeveDaza::OnMergeCloseSegments);
    commands.extendSegments = command(&DozozeveDaza::OnExtendSegments);
    commands.openDirectory = [this] { chooseDirectory(); };
    commands.copyRun = [this] { return window_->runText()->toPlainText(); };
    commands.openPedigree = [this] { choosePedigree(); };
    commands.openRealFamily = [this] { chooseRealFamily(); };
    commands.saveRunBed = [this](const QString& path) { saveRun(path, true); };
    commands.saveRunTsv = [this](const QString& path) { saveRun(path, false); };
    commands.plot = [this] { return QByteArray::fromStdString(renderPlot(state_, view_.records())); };
    commands.exportReport = [this](const QString& path) { exportReport(path); };
    commands.openResults = [this](const QString& path) { openResults(path); };
    commands.dataDirectory = [this] { return QDir(QString::fromLocal8Bit(options_.dataDir.c_str())).absolutePath(); };
    // The commands above use window_ only when they run, so it may still be empty while they are
    // being built.
    window_ = std::make_unique<MainWindow>(canvas_, commands);
    window_->trackTab()->onReadout = [this](const QString& text) {
        if (!text.isEmpty()) window_->messagePane()->setText(text);
    };
    // A region picked in the genome tab on the chromosome loaded here is
    // also shown in the track view (names compared without "chr").
    window_->genomeTab()->onRegionPicked = [this](const GenomeRegion& region) {
        // "chr7" and "7" both become "7", so files that differ in this habit still match.
        auto bare = [](std::string name) { return name.rfind("chr", 0) == 0 ? name.substr(3) : name; };
        const AnalysisState& shown = shownState();
        if (shown.snpCount() == 0 || bare(shown.chromosomeName()) != bare(region.chromosome)) return;
        // The margin is 15 % of the region on either side, but at least 1000 bp. A region from
        // 1,000,000 to 3,000,000 is shown from 700,000 to 3,300,000; one of 4,000 bp would get
        // only 600 and is given 1000.
        const double margin = std::max((region.endBp - region.startBp) * 0.15, 1000.0);
        window_->trackTab()->canvas()->showRange(region.startBp - margin, region.endBp + margin);
    };
    // `member` indexes the members of the shown state. It is kept in highlighted_ because
    // refreshPanels() rebuilds the tracks and the pedigree and has to mark the same member again.
    window_->pedigree()->onMemberClicked = [this](std::size_t member) {
        highlighted_ = member;
        window_->trackTab()->canvas()->setHighlight(member);
        window_->pedigree()->setDrawing(drawPedigree(shownState(), shownRecords(), member));
        window_->messagePane()->setText(QStringLiteral("member %1 highlighted in the track view")
                                            .arg(QString::fromStdString(shownState().members[member].id)));
    };

    // The host learns of the window and its panes only now, since they exist only once window_ has
    // been made.
    host_.setView(canvas_);
    host_.setWindow(window_.get());
    host_.setSnpPane(window_->snpPane());
    host_.setZoomHandlers(&zoom_);

}

// Compares the number of records with the one taken before the double click. A difference means
// the pick completed a gap match, so the panels have to be rebuilt; a first pick adds no record
// and changes the status text only. While data are missing the message pane is left as it is.
void GuiApp::afterPick(std::size_t recordsBefore) {
    if (view_.records().size() != recordsBefore) refreshPanels();  // a gap match ran
    // The ticks of earlier picks stay on the bar, as drawn pixels do: the
    // status bar says which pick is the current one.
    if (!dataMissing_.isEmpty()) return;
    window_->messagePane()->setText(
        view_.viewState().selectionClicks == 1
            ? QStringLiteral("gap start: SNP index %1; double-click the gap's end").arg(state_.zoomParameters.gapStart)
            : QStringLiteral("Ready"));
}

// Runs a handler so that no exception gets out of it. An ordinary failure is kept as text and
// shown after the catch block, once the progress display has ended. MeiosisStop needs its own
// clause ahead of the general one, because it ends the process with the exit code
// reportMeiosisStop() returns. That call dereferences state_.console, which is why emptyStore()
// must carry the console over.
void GuiApp::guarded(const std::function<void()>& command) {
    QString failure;
    try {
        command();
    } catch (const MeiosisStop& stop) {
        // Inconsistent pedigree data ends the process. The window shows why
        // first; pressing OK stands for the key the console asks for, so the
        // process does not wait on a terminal nobody sees.
        host_.endProgress();
        std::exit(reportMeiosisStop(stop, *state_.console,
                                    [this](const std::string& text) { host_.messageBox(text, kAppTitle); }));
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    host_.endProgress();
    if (!failure.isEmpty()) host_.messageBox(failure.toStdString(), kAppTitle);
}

namespace {

/// Empties the store, keeping what belongs to the session rather than to the
/// data: the console, the fixed seed and the two dialogs' values.
void emptyStore(AnalysisState& state) {
    // The copies have to be taken before the assignment below, which resets everything in the
    // state. The object itself stays in place, so references and pointers to it stay valid.
    std::ostream* console = state.console;
    const auto seed = state.random.fixedSeed();
    const ComputeParameters compute = state.computeParameters;
    const ZoomParameters zoom = state.zoomParameters;
    state = AnalysisState();
    state.console = console;
    state.random.setFixedSeed(seed);
    state.computeParameters = compute;
    state.zoomParameters = zoom;
}

/// The first line of an error text, without the "error: " prefix.
QString shortReason(const QString& text) {
    // "error: cannot read a.ped" followed by further lines becomes "cannot read a.ped". The 7 is
    // the length of the prefix with its space.
    QString line = text.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (line.startsWith(QStringLiteral("error: "))) line.remove(0, 7);
    return line;
}

}  // namespace

// Loads what options_ names into state_, which callers must have emptied or not yet filled. On
// success the commands are enabled again and the loader's warnings shown. On failure the store is
// emptied, the full error goes to a message box and its first line is kept as the reason the
// window gives.
bool GuiApp::startUp() {
    QString failure;
    try {
        HostObserver observer(host_, state_);
        // The qualified name is needed: inside this class a plain startUp would mean the method
        // itself.
        varnock::startUp(state_, options_, observer);
        dataMissing_.clear();
        window_->setDataMissing({});
        showDataInTitle();
        showWarnings();
        return true;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // Half-loaded data would be worse than none: the commands that need data
    // are disabled, with what is missing, until a directory loads.
    emptyStore(state_);
    host_.messageBox(failure.toStdString(), kAppTitle);
    // Set before showDataInTitle(), which adds "(not loaded)" to the title when this text is not
    // empty.
    dataMissing_ = shortReason(failure);
    window_->setDataMissing(dataMissing_);
    showDataInTitle();
    return false;
}

// The options are changed first because reload() reads them through startUp(). An empty pedigree
// name stands for the directory's own pedigree.ped, so a file chosen for the former directory is
// not carried along.
bool GuiApp::openDirectory(const std::string& dir) {
    options_.dataDir = dir;
    options_.outDir = dir;
    // Another dataset: its own pedigree.ped, carrier and panel.
    setPedigree({}, {}, 0);
    return reload();
}

// Both places need the values: options_ serves the next load, while the view uses them for the
// data already there.
void GuiApp::setMeiosis(CrossoverModel model, int interference) {
    options_.meiosis.model = model;
    options_.meiosis.interference = interference;
    view_.setMeiosis(model, interference);
}

// Only records the choice. It takes effect with the next startUp(), so callers that want it now
// must reload, as openPedigree() does.
void GuiApp::setPedigree(const std::string& file, const std::string& carrier, int founderPool) {
    options_.pedigreeFile = file;
    options_.carrier = carrier;
    options_.founderPool = founderPool;
}

bool GuiApp::openPedigree(const std::string& file, const std::string& carrier, int founderPool) {
    setPedigree(file, carrier, founderPool);
    return reload();
}

// Shows a warning text once for each dataset: warned_ remembers what was shown and dropData()
// clears it. New ones go to stderr one by one and into a single message box together. The state's
// list is emptied each time, so the next call sees only what has been added since.
void GuiApp::showWarnings() {
    std::string text;
    for (const auto& warning : state_.warnings) {
        if (!warned_.insert(warning).second) continue;
        std::cerr << "varnock-gui: warning: " << warning << '\n';
        text += (text.empty() ? "" : "\n") + std::string("warning: ") + warning;
    }
    state_.warnings.clear();
    if (!text.empty()) host_.messageBox(text, kAppTitle);
}

// Has to run while real_ and dataMissing_ still describe the old data. With a real family shown,
// or after a failed load, state_ has been emptied and holds only a default disease model; copying
// that would overwrite the one saved in options_. So a penetrance set for a simulation survives a
// real family and is back when a directory is opened next.
void GuiApp::dropData() {
    // The disease model is the session's, like the dialogs' other values: a
    // model the parameter dialog put in force outlives another dataset.
    if (dataMissing_.isEmpty() && !real_) options_.model = state_.diseaseModel;
    emptyStore(state_);
    warned_.clear();
    view_.forgetRuns();
    canvas_->overlay().clear();
    real_.reset();
}

// The old data are dropped before the new are read, so a failed load leaves an empty window and
// not the former dataset. The panels are refreshed in both cases, which is what clears them after
// a failure.
bool GuiApp::reload() {
    dropData();
    window_->setRealFamily({});
    const bool loaded = startUp();
    host_.invalidate(true);
    host_.update();
    refreshPanels();
    return loaded;
}

void GuiApp::chooseDirectory() {
    const QString dir = QFileDialog::getExistingDirectory(window_.get(), QStringLiteral("Open directory"),
                                                          QString::fromStdString(options_.dataDir));
    if (dir.isEmpty()) return;
    openDirectory(dir.toLocal8Bit().toStdString());
}

void GuiApp::choosePedigree() {
    const QString file = QFileDialog::getOpenFileName(
        window_.get(), QStringLiteral("Open pedigree"), QString::fromStdString(options_.dataDir),
        QStringLiteral("Pedigrees (*.ped *.fam);;All files (*)"));
    if (file.isEmpty()) return;
    // Working copies: options_ changes only in openPedigree(), so cancelling the dialog or
    // entering a negative pool leaves the session as it was.
    std::string carrier = options_.carrier;
    int founderPool = options_.founderPool;
    PedigreeChoice choice(carrier, founderPool);
    if (host_.runDialog(choice) != DialogResult::Ok) return;
    if (founderPool < 0) {
        host_.messageBox("founder pool " + std::to_string(founderPool) +
                             " is not a number of panel individuals (expected 0 for the default, or 1 or more)",
                         kAppTitle);
        return;
    }
    openPedigree(file.toLocal8Bit().toStdString(), carrier, founderPool);
}

namespace {

/// A real family's detection reports its progress only: the chromosome view
/// belongs to the simulation's data and gets none of its lines.
class ProgressOnly : public Observer {
public:
    explicit ProgressOnly(Host& host) : host_(host) {}
    void progress(std::string_view what, long done, long total) override { host_.progress(what, done, total); }

private:
    Host& host_;
};

#ifdef VARNOCK_HAVE_PREPARE
/// The varnock detect line that runs the detection the window ran, paths
/// made absolute.
std::string detectLine(const RealFamilyOptions& o) {
    // If the path cannot be made absolute it is used as given. The cleaning is done on the text
    // alone: /data/x/../a.vcf becomes /data/a.vcf without looking at the disk.
    auto absolute = [](const std::string& path) {
        std::error_code ec;
        const std::filesystem::path full = std::filesystem::absolute(path, ec);
        return ec ? path : full.lexically_normal().string();
    };
    std::vector<std::string> words{"varnock",   "detect",           "--vcf", absolute(o.vcf),
                                   "--reference", absolute(o.reference), "--map", absolute(o.map),
                                   "--pedigree",  absolute(o.shared.pedigree)};
    if (!o.children.empty()) words.insert(words.end(), {"--children", absolute(o.children)});
    if (!o.dropSamples.empty()) words.insert(words.end(), {"--drop-samples", o.dropSamples});
    // A default model is the yardstick: a setting equal to it is left out of the line, so an
    // unchanged model adds no options at all.
    const DiseaseModel classic;
    auto real = [](double value) {
        std::string text;
        appendShortestReal(text, value);
        return text;
    };
    if (o.model.penetrance != classic.penetrance) words.insert(words.end(), {"--penetrance", real(o.model.penetrance)});
    if (o.model.phenocopy != classic.phenocopy) words.insert(words.end(), {"--phenocopy", real(o.model.phenocopy)});
    if (o.model.maxMissingAffected != classic.maxMissingAffected) {
        words.insert(words.end(), {"--max-missing-affected", std::to_string(o.model.maxMissingAffected)});
    }
    return shellLine(words);
}

/// The family of `files`, loaded and detected as varnock detect does with
/// the same files: the same checks in the same order, so a refusal reads
/// the same; nothing written.
std::unique_ptr<ShownRealFamily> loadRealFamily(const RealFamilyFiles& files, const DiseaseModel& model, Host& host) {
    // These three are required and are tested in this order, so with all of them empty the message
    // names --vcf. The children and the dropped samples may stay empty.
    for (const auto& [given, option] : {std::pair{&files.vcf, "--vcf"}, {&files.pedigree, "--pedigree"},
                                        {&files.directory, "the directory of the reference panel and genetic map"}}) {
        if (given->empty()) throw Error(std::string(option) + " is required");
    }
    RealFamilyOptions o;
    o.vcf = files.vcf;
    o.shared.pedigree = files.pedigree;
    o.children = files.children;
    o.dropSamples = files.dropSamples;
    // Where a genome's chromosome directory keeps them, as detect --genome
    // reads each chromosome's.
    o.reference = plainOrGzipped(inDirectory(files.directory, kReferencePanelFile));
    o.map = plainOrGzipped(inDirectory(files.directory, kGeneticMapFile));
    o.model = model;
    o.detector = withDefaultDetector(o.detector, Detector::Shared);
    checkDetectorOptions(o.detector);
    // The paths are checked before the first file is read, so a bad map path is reported without
    // waiting for the panel to load.
    for (const auto& [option, path] : {std::pair{"--vcf", &o.vcf}, {"--reference", &o.reference}, {"--map", &o.map},
                                       {"--pedigree", &o.shared.pedigree}, {"--children", &o.children}}) {
        checkInput(option, *path);
    }
    const PedigreeFile pedigree = readPedigreeFile(o.shared.pedigree);
    const std::vector<ChildEntry> children = checkedChildren(o, pedigree);
    host.progress("reading the reference panel and matching the family's genotypes to it", 0, 0);
    ReplicateFamily none;
    ChromosomeFamily loaded = loadChromosomeFamily(o, pedigree, children, o.reference, o.map, {}, false, none);
    std::cerr << "varnock-gui: " << prepare::describe(loaded.markers) << '\n';
    for (const auto& note : loaded.notes) std::cerr << "varnock-gui: note: " << note << '\n';
    auto shown = std::make_unique<ShownRealFamily>();
    RunOptions options;
    options.chromosome = loaded.state.chromosome;
    ProgressOnly observer(host);
    // Detection works on the state before addDrawnFamily() changes it, so what is added there
    // plays no part in the result. The state is moved out last, since both calls work on it.
    shown->records.push_back(detectLoadedFamily(loaded.state, o, pedigree.entries.size(), options, observer));
    addDrawnFamily(loaded.state, pedigree);
    shown->state = std::move(loaded.state);
    shown->files = files;
    shown->repeat = detectLine(o);
    return shown;
}
#endif

}  // namespace

// Loads into a local pointer and touches the shown data only after success, so a refusal leaves
// the window as it was. The files are remembered first, even for a failed attempt, so
// realFamilyDefaults() offers them again.
bool GuiApp::openRealFamily(const RealFamilyFiles& files) {
    lastRealFamily_ = files;
    std::unique_ptr<ShownRealFamily> loaded;
    QString failure;
    try {
#ifdef VARNOCK_HAVE_PREPARE
        // The model is taken from where it is current. state_ holds it while simulation data are
        // loaded; with a real family shown or data missing state_ is empty, and the copy
        // dropData() kept in options_ applies.
        loaded = loadRealFamily(files, real_ || !dataMissing_.isEmpty() ? options_.model : state_.diseaseModel, host_);
#else
        throw Error("this build has no detect (built without htslib)");
#endif
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    host_.endProgress();
    if (!loaded) {
        // What was shown stays, as it was.
        std::cerr << "varnock-gui: " << failure.toStdString() << '\n';
        host_.messageBox(failure.toStdString(), kAppTitle);
        return false;
    }
    // The window now holds the real family: the simulation's store goes, as
    // when another directory is opened, with the session's dialog values.
    dropData();
    // Cleared after dropData(), which reads it to decide whether the disease model in state_ is
    // worth keeping.
    dataMissing_.clear();
    window_->setDataMissing({});
    // Must follow dropData(), which resets real_ and would discard the new family.
    real_ = std::move(loaded);
    // The largest std::size_t means that no member is highlighted. An index into the former family
    // would point at an unrelated person here.
    highlighted_ = static_cast<std::size_t>(-1);
    window_->setRealFamily(QFileInfo(QString::fromLocal8Bit(files.vcf.c_str())).fileName());
    host_.invalidate(true);
    host_.update();
    refreshPanels();
    // What was opened is in the tracks; the chromosome view has no data now.
    window_->tabs()->setCurrentWidget(window_->trackTab());
    const CommandRecord& record = real_->records.back();
    window_->messagePane()->setText(
        QStringLiteral("real family: %1 genotyped relatives on %2 markers; %3")
            .arg(real_->state.genotypedIndividuals.size())
            .arg(real_->state.snpCount())
            .arg(record.segments.empty() ? QStringLiteral("detection found no segment")
                                         : QStringLiteral("%1 segment(s), %2 shared region(s)")
                                               .arg(record.segments.size())
                                               .arg(record.run.shared.size())));
    return true;
}

// An earlier choice is returned whole, whatever the data directory is now. Without one, the fields
// are proposed from the files found in that directory.
RealFamilyFiles GuiApp::realFamilyDefaults() const {
    if (lastRealFamily_) return *lastRealFamily_;
    RealFamilyFiles files;
    const QDir dir(QDir(QString::fromLocal8Bit(options_.dataDir.c_str())).absolutePath());
    files.directory = dir.absolutePath().toLocal8Bit().toStdString();
    // A file that is not there yields an empty text, so its field starts out blank and names no
    // missing file.
    auto ifThere = [&dir](const QString& name) {
        return dir.exists(name) ? dir.absoluteFilePath(name).toLocal8Bit().toStdString() : std::string();
    };
    files.pedigree = ifThere(QStringLiteral("pedigree.ped"));
    files.children = ifThere(QStringLiteral("children.ped"));
    // Sorted by file name across the three patterns, and the first is proposed: with a.bcf and
    // b.vcf.gz present that is a.bcf.
    const QStringList genotypes =
        dir.entryList({QStringLiteral("*.vcf.gz"), QStringLiteral("*.vcf"), QStringLiteral("*.bcf")}, QDir::Files,
                      QDir::Name);
    if (!genotypes.isEmpty()) files.vcf = ifThere(genotypes.front());
    return files;
}

void GuiApp::chooseRealFamily() {
    RealFamilyFiles files = realFamilyDefaults();
    RealFamilyChoice choice(files);
    if (host_.runDialog(choice) != DialogResult::Ok) return;
    openRealFamily(files);
}

// The seed is fixed for the session and not for the dataset, as emptyStore() puts it back after
// clearing the state.
void GuiApp::setSeed(std::uint32_t seed) {
    state_.random.setFixedSeed(seed);
    window_->setSeed(seed);
}

// Rebuilds the panels from the shown state and records: the real family's when there is one,
// otherwise the simulation's. Call it after anything that changes the records or the data. Without
// a run the run text is empty.
void GuiApp::refreshPanels() {
    if (real_) {
        window_->setRunText(QString::fromStdString(runReportText(real_->state, real_->records, real_->repeat)));
    } else {
        window_->setRunText(view_.hasRun() ? QString::fromStdString(runReportText(state_, view_.records(),
                                                                                    view_.lastRunCommand()))
                                           : QString());
    }
    window_->plotChanged();
    // The tracks and the pedigree follow the session's records too.
    const AnalysisState& shown = shownState();
    // Other data may have fewer members: index 9 is out of range in a family of 8 and becomes
    // "none". The "none" value is itself above any size and stays as it is.
    if (highlighted_ >= shown.members.size()) highlighted_ = static_cast<std::size_t>(-1);
    window_->trackTab()->canvas()->setTracks(buildTracks(shown, shownRecords()));
    window_->trackTab()->canvas()->setHighlight(highlighted_);
    window_->pedigree()->setDrawing(drawPedigree(shown, shownRecords(), highlighted_));
    // The picture follows the session's records too (a new run drops an
    // earlier run's gap-match finds).
    canvas_->update();
    showDataInTitle();
}

// A real family is named by the full paths of its two files. Otherwise the title gives the
// directory and the pedigree relative to it: /data/fam/alt.ped under /data/fam reads alt.ped.
void GuiApp::showDataInTitle() {
    if (real_) {
        auto absolute = [](const std::string& path) {
            return QDir::toNativeSeparators(QFileInfo(QString::fromLocal8Bit(path.c_str())).absoluteFilePath());
        };
        window_->setDocumentName(QStringLiteral("real family ") + absolute(real_->files.vcf) + QStringLiteral(", ") +
                                 absolute(real_->files.pedigree));
        return;
    }
    const QString dir = QDir(QString::fromLocal8Bit(options_.dataDir.c_str())).absolutePath();
    const QString pedigree = options_.pedigreeFile.empty()
                                 ? QStringLiteral("pedigree.ped")
                                 : QDir(dir).relativeFilePath(QString::fromLocal8Bit(options_.pedigreeFile.c_str()));
    window_->setDocumentName(QDir::toNativeSeparators(dir) + QStringLiteral(", ") + QDir::toNativeSeparators(pedigree) +
                             (dataMissing_.isEmpty() ? QString() : QStringLiteral(" (not loaded)")));
}

void GuiApp::exportReport(const QString& path) {
    if (real_) {
        host_.messageBox(kRealFamilyReportTip, kAppTitle);
        return;
    }
    ReportInputs report;
    report.program = "varnock-gui";
    // The seed the last compute run drew from (the clock's, when none was
    // fixed); before any run, the fixed seed if there is one.
    const std::size_t from = afterLastRun(view_.records());
    if (from > 0 && view_.records()[from - 1].name == "compute") {
        report.seed = view_.records()[from - 1].run.seed;
    } else {
        report.seed = state_.random.fixedSeed();
    }
    report.command = view_.lastRunCommand();
    report.settings = runSettings(state_, view_.records());
    report.state = &state_;
    report.records = &view_.records();
    const std::string text = reportHtml(report);
    // QSaveFile writes to a temporary file and puts it in place at commit(). If opening, writing
    // or committing fails, a report already at that path keeps its contents; a short write counts
    // as a failure because the byte counts are compared.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text.data(), static_cast<qint64>(text.size())) ==
                                               static_cast<qint64>(text.size()) &&
        file.commit()) {
        window_->messagePane()->setText(QStringLiteral("report written to %1").arg(path));
        return;
    }
    host_.messageBox("cannot write the report to " + path.toStdString() + ": " + file.errorString().toStdString(),
                     kAppTitle);
}

void GuiApp::openResults(const QString& path) {
    try {
        // The results are read completely before setResults() is called, so an unreadable
        // directory leaves the tab with its former results and the current tab in front.
        window_->genomeTab()->setResults(readGenomeResults(path.toStdString()));
    } catch (...) {
        host_.messageBox(describeError(std::current_exception()).text, kAppTitle);
        return;
    }
    window_->tabs()->setCurrentWidget(window_->genomeTab());
}

void GuiApp::saveRun(const QString& path, bool bed) {
    // A real family's BED is the stage BED varnock detect writes.
    const std::string text =
        bed ? runReportBed(shownState(), shownRecords()) : runReportTsv(shownState(), shownRecords());
    // Saved through a temporary file as in exportReport(), so a failed save leaves an earlier file
    // alone. A successful save gives no message.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text.data(), static_cast<qint64>(text.size())) ==
                                               static_cast<qint64>(text.size()) &&
        file.commit()) {
        return;
    }
    host_.messageBox("cannot save the run to " + path.toStdString() + ": " + file.errorString().toStdString(),
                     kAppTitle);
}

// Run means that `parsed` is complete. With Told (help was asked for) or Refused, `said` holds the
// text to show and `parsed` may be partly filled. `args` must not contain the program's name,
// because each word is parsed and the name would be taken for DIR.
GuiParse parseGuiArguments(const QStringList& args, GuiArguments& parsed, QString& said, bool othersAllowed) {
    said.clear();
    CLI::App app("The window over the input files of DIR (default: the current directory), where the runs' files are "
                 "also written; the options are varnock's.",
                 "varnock-gui");
    // With othersAllowed, words that no option here claims are let through; otherwise they are an
    // error.
    app.allow_extras(othersAllowed);
    SharedOptions shared;
    addSharedOptions(app, shared, kPedigreeOption | kCarrierOption | kFounderPoolOption, "varnock-gui");
    // The same help as varnock's, but this program's data directory is DIR.
    CLI::Option* pedigree = app.get_option("--pedigree");
    std::string help = pedigree->get_description();
    // The 8 is the length of "of --dir". Help without that phrase is left unchanged.
    if (const auto at = help.find("of --dir"); at != std::string::npos) help.replace(at, 8, "of DIR");
    pedigree->description(help);
    MeiosisOptions meiosis;
    addMeiosisOptions(app, meiosis, false);
    addDiseaseModelOptions(app, parsed.model);
    app.add_option("--vcf", parsed.vcf,
                   "open a real family at start, as File > Open real family... does: its genotypes (VCF/BCF), read "
                   "as varnock detect reads them, with the reference panel and genetic map of DIR and the pedigree "
                   "of --pedigree (default: DIR's pedigree.ped); refused, DIR is opened as without it");
    app.add_option("--children", parsed.children,
                   "with --vcf: children.ped, the genotyped relatives and their statuses (default: the VCF's samples "
                   "the pedigree names)");
    app.add_option("--drop-samples", parsed.dropSamples,
                   "with --vcf: A,B,...: panel individuals to leave out (the family's own founders, if they are in "
                   "the panel)");
    app.add_option("DIR", parsed.dataDir, "directory of the input files (default: the current directory)");
    std::vector<std::string> words;
    // CLI11 takes words from the back of the vector, so they go in reversed: "--vcf a.vcf d" is
    // stored as d, a.vcf, --vcf.
    for (qsizetype i = args.size(); i-- > 0;) words.push_back(args[i].toLocal8Bit().toStdString());  // reversed
    try {
        app.parse(words);
        // Inside the try because meiosisSettings() can refuse the values with an Error, which is
        // then reported like a parse error.
        parsed.meiosis = meiosisSettings(meiosis);
    } catch (const CLI::ParseError& e) {
        std::ostringstream out, err;
        // CLI11 reports a request for help as a ParseError too. Its exit code is 0 and the text
        // goes to `out`; real errors have another code and go to `err`.
        const int code = app.exit(e, out, err);
        said = QString::fromLocal8Bit(code == 0 ? out.str().c_str() : ("error: " + err.str()).c_str()).trimmed();
        return code == 0 ? GuiParse::Told : GuiParse::Refused;
    } catch (const Error& e) {
        said = QStringLiteral("error: %1\nRun with --help for more information.").arg(QString::fromLocal8Bit(e.what()));
        return GuiParse::Refused;
    }
    const char* refusal = nullptr;
    // The parser accepts each of these options alone, so combinations are tested here. --children
    // without --vcf is refused, and so is --vcf with --carrier; --vcf with --pedigree is fine.
    if (parsed.vcf.empty() && (!parsed.children.empty() || !parsed.dropSamples.empty())) {
        refusal = "--children and --drop-samples choose a real family's relatives and panel; give --vcf as well";
    } else if (!parsed.vcf.empty() && (!shared.carrier.empty() || shared.founderPool > 0)) {
        refusal = "--carrier and --founder-pool choose how a simulation drops the family; a real family (--vcf) is "
                  "not simulated";
    }
    if (refusal) {
        said = QStringLiteral("error: %1\nRun with --help for more information.").arg(QString::fromUtf8(refusal));
        return GuiParse::Refused;
    }
    // Tells a DIR that was typed from one left out, which dataDir alone cannot show when the typed
    // value equals the default.
    parsed.dirGiven = app.count("DIR") > 0;
    parsed.pedigree = shared.pedigree;
    parsed.carrier = shared.carrier;
    parsed.founderPool = shared.founderPool;
    return GuiParse::Run;
}

// Takes the seed from the variable, or from `clock` when the variable is unset, empty or not
// valid. `problem` is filled only in the last case, so the caller can tell a bad value from none.
std::uint32_t sessionSeed(const QByteArray& variable, std::uint32_t clock, QString& problem) {
    problem.clear();
    if (variable.isEmpty()) return clock;
    bool ok = false;
    const qulonglong value = variable.trimmed().toULongLong(&ok, 10);
    // Blanks around the number are ignored, so " 42 " gives 42, and 0 is a seed like any other.
    // 4294967296 is one too large for 32 bits and would turn into 0 in the cast, so it is refused.
    // The conversion accepts a leading plus sign, hence the separate test for "+5".
    if (ok && value <= 0xffffffffULL && !variable.trimmed().startsWith('+')) return static_cast<std::uint32_t>(value);
    problem = QStringLiteral("VARNOCK_SEED=%1 is not a seed (a whole number from 0 to 4294967295); the clock gives "
                             "the seed instead")
                  .arg(QString::fromLocal8Bit(variable));
    return clock;
}

}  // namespace varnock::qt

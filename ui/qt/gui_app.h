// The window application's parts, wired together: the store, the Qt host,
// the view and its dialogs' handlers, and the main window. Tests build one of
// these just as main() does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QString>

#include "state/analysis_state.h"
#include "ui/content_display.h"
#include "ui/dialogs.h"
#include "ui/qt/canvas.h"
#include "ui/qt/main_window.h"
#include "ui/qt/qt_host.h"
#include "ui/view.h"
#include "ui/zoom_in_gap.h"

namespace varnock::qt {

/// A real family the window shows (File > Open real family...): its store,
/// as `varnock detect` loads it, with the pedigree put in for drawing, and
/// the detection's record.
struct ShownRealFamily {
    RealFamilyFiles files;
    AnalysisState state;
    std::vector<CommandRecord> records;
    std::string repeat;  ///< the varnock detect line that runs the same detection
};

class GuiApp {
public:
    /// The window's parts over the input files of `dataDir`, where the run's
    /// files are also written.
    explicit GuiApp(const std::string& dataDir = ".");
    GuiApp(const GuiApp&) = delete;
    GuiApp& operator=(const GuiApp&) = delete;

    /// The start-up loading in the data directory, before the window is
    /// shown. Bad input is shown in a message box and leaves an empty store,
    /// so the window still opens and every command reports what is missing.
    /// Returns false in that case.
    bool startUp();
    /// Loads the input files of `dir` in place of the current ones (File >
    /// Open directory...): a fresh store with the dialogs' values kept; the
    /// results are written there from now on. Returns what startUp returns.
    bool openDirectory(const std::string& dir);
    /// The pedigree of the data, as varnock's --pedigree (empty: the data
    /// directory's pedigree.ped), --carrier (empty: the one affected founder)
    /// and --founder-pool (0: 170, or the whole panel when fewer). Set
    /// before startUp; Open directory goes back to the defaults.
    void setPedigree(const std::string& file, const std::string& carrier, int founderPool);
    /// The crossover model and interference of the runs (--meiosis,
    /// --interference; the parameter dialog shows and changes them).
    void setMeiosis(CrossoverModel model, int interference);
    /// The genotyping's error and missing rates (--error-rate,
    /// --missing-rate). Set before startUp.
    void setCallErrors(double errorRate, double missingRate) {
        options_.meiosis.errorRate = errorRate;
        options_.meiosis.missingRate = missingRate;
    }
    /// The disease model start-up loads the family under (the parameter
    /// dialog changes it for the loaded family).
    void setDiseaseModel(const DiseaseModel& model) { options_.model = model; }
    /// Loads the data directory again with another pedigree (File > Open
    /// pedigree...), as openDirectory does. Returns what startUp returns.
    bool openPedigree(const std::string& file, const std::string& carrier, int founderPool);
    const RunOptions& options() const { return options_; }

    /// Fixes the generator's seed for the whole session (both seeding
    /// points) and shows it.
    void setSeed(std::uint32_t seed);
    /// Why the data is missing after a failed start-up; empty when loaded.
    const QString& dataMissing() const { return dataMissing_; }

    /// Runs a command or handler. Every error the command line reports ends
    /// up in a message box instead, and the window stays usable.
    void guarded(const std::function<void()>& command);

    /// File > Export report...: the report of the data and the session's
    /// commands, written to `path`.
    void exportReport(const QString& path);
    /// File > Open results...: the genome-wide results of directory `path`
    /// in the Genome tab, brought forward; a directory that holds none is
    /// refused in a message box.
    void openResults(const QString& path);

    /// File > Open real family...: a real family's genotypes on one
    /// chromosome, read by the code `varnock detect` reads them with and
    /// detected as detect detects them by default (the shared-region
    /// detector beside the stages, the session's disease model; nothing is
    /// simulated, so no seed), then shown in the Tracks and Pedigree tabs and
    /// the run panel in place of the simulation's data. Nothing is written.
    /// Bad input is shown in a message box with the text detect prints, and
    /// what the window showed before stays. Returns whether it loaded.
    bool openRealFamily(const RealFamilyFiles& files);
    /// What the real-family dialog offers: the files asked for last, or,
    /// the first time, those of the data directory (its pedigree.ped,
    /// children.ped and first VCF/BCF, the directory itself for the panel and
    /// map).
    RealFamilyFiles realFamilyDefaults() const;
    /// The real family shown, or nullptr while a simulation's data is.
    const ShownRealFamily* realFamily() const { return real_.get(); }

    AnalysisState& state() { return state_; }
    QtHost& host() { return host_; }
    DozozeveDaza& view() { return view_; }
    ContentDisplay& contentDisplay() { return content_; }
    ZoomInGapHandlers& zoomHandlers() { return zoom_; }
    MainWindow& window() { return *window_; }
    Canvas& canvas() { return *canvas_; }

private:
    /// Brings the run panel, the plot tab, the picture and the title up to
    /// date after a command.
    void refreshPanels();
    /// The title names the data directory and the pedigree.
    void showDataInTitle();
    /// After a double-click in the view: the panels when a gap match ran,
    /// and the status bar's word on the selection.
    void afterPick(std::size_t recordsBefore);
    void saveRun(const QString& path, bool bed);
    void chooseDirectory();
    void choosePedigree();
    void chooseRealFamily();
    /// The store and commands the tabs and the run panel show: the real
    /// family's when one is open, else the simulation's.
    const AnalysisState& shownState() const { return real_ ? real_->state : state_; }
    const std::vector<CommandRecord>& shownRecords() const { return real_ ? real_->records : view_.records(); }
    /// Lets go of the data shown (the simulation's store and runs, or the
    /// real family), keeping the session's disease model and dialog values.
    void dropData();
    /// A fresh store, loaded from options_, and the panels brought up to date.
    bool reload();
    /// Shows in one message box (and on standard error) the warnings the
    /// loading or a command left in the store, each once per dataset, as
    /// the command line prints them.
    void showWarnings();

    AnalysisState state_;
    QtHost host_;
    RunOptions options_;
    DozozeveDaza view_;
    ContentDisplay content_;
    ZoomInGapHandlers zoom_;
    Canvas* canvas_;  // owned by the window
    std::unique_ptr<MainWindow> window_;
    QString dataMissing_;
    std::set<std::string> warned_;  ///< warnings shown for the data loaded
    std::size_t highlighted_ = static_cast<std::size_t>(-1);  ///< member picked in the pedigree
    std::unique_ptr<ShownRealFamily> real_;
    std::optional<RealFamilyFiles> lastRealFamily_;  ///< the dialog's last answer
};

/// What varnock-gui's command line asks for.
struct GuiArguments {
    std::string dataDir = ".";
    bool dirGiven = false;
    std::string pedigree;
    std::string carrier;
    int founderPool = 0;
    /// --meiosis, --interference, --error-rate and --missing-rate; the
    /// crossovers follow the map by default, as on the command line.
    MeiosisSettings meiosis = [] {
        MeiosisSettings settings;
        settings.model = CrossoverModel::Map;
        return settings;
    }();
    DiseaseModel model;  ///< --penetrance, --phenocopy, --max-missing-affected
    /// --vcf, --children, --drop-samples: a real family to open at start
    /// (DIR holds its panel and map, --pedigree names its pedigree).
    std::string vcf, children, dropSamples;
};
/// What reading varnock-gui's arguments came to.
enum class GuiParse {
    Run,      ///< open the window with them
    Told,     ///< --help or --version: print `said` and end with status 0
    Refused,  ///< end with status 2 after showing `said`
};
/// Reads varnock-gui's arguments (after the program's name) with the option
/// declarations varnock uses for the same options (the pedigree, meiosis,
/// error and disease-model options), then at most one DIR. With
/// `othersAllowed`, arguments it does not know are passed over (the
/// toolkit's own, before the toolkit has taken them out).
GuiParse parseGuiArguments(const QStringList& args, GuiArguments& parsed, QString& said, bool othersAllowed = false);

/// Whether the toolkit can be expected to find a display: a platform given
/// (-platform NAME among `args`, else QT_QPA_PLATFORM) that needs none
/// (offscreen, minimal, vnc, eglfs, linuxfb), or DISPLAY or WAYLAND_DISPLAY set.
bool displayAvailable(const QStringList& args);

/// The text shown for an error thrown by a command.
QString errorText(std::exception_ptr error);

/// The session's seed: VARNOCK_SEED's value when it holds a whole number
/// from 0 to 4294967295, else `clock`. An invalid (non-empty) value is
/// described in `problem`.
std::uint32_t sessionSeed(const QByteArray& variable, std::uint32_t clock, QString& problem);

}  // namespace varnock::qt

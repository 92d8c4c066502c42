// The main window: menus, toolbar, status bar with its panes, the About box
// and the view's canvas in the middle.
#pragma once

#include <cstdint>
#include <functional>

#include <QMainWindow>

class QAction;
class QDockWidget;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSvgWidget;
class QTabWidget;

namespace varnock::qt {

class Canvas;
class TrackTab;
class PedigreeCanvas;
class GenomeTab;

/// Command ids of the menu and toolbar, kept as data on their actions.
enum CommandId : int {
    kFileOpen = 57601,
    kFileSave = 57603,
    kEditCopy = 57634,
    kAppAbout = 57664,
    kAppExit = 57665,
    kViewToolbar = 59392,
    kViewStatusBar = 59393,
    kStartCompute = 32772,
    kMergeCloseSegments = 32776,
    kExtendSegments = 32777,
    kOpenDirectory = 32780,
    kOpenPedigree = 32781,
    kExportReport = 32782,
    kOpenResults = 32783,
    kOpenRealFamily = 32784,
};

/// Why Export report waits while a real family is shown.
inline constexpr const char* kRealFamilyReportTip =
    "A real family's report is written by varnock detect --report FILE.html (the run panel's repeat line with "
    "--report added)";

class MainWindow : public QMainWindow {
public:
    /// The three "operation" commands; each runs through the application's
    /// error guard.
    struct Commands {
        std::function<void()> startCompute, mergeCloseSegments, extendSegments;
        /// File > Open directory...: loads the input files of a directory the
        /// user picks.
        std::function<void()> openDirectory;
        /// File > Open pedigree...: loads the data again with a pedigree file
        /// (and carrier and founder pool) the user picks.
        std::function<void()> openPedigree;
        /// File > Open real family...: asks for a real family's files and
        /// shows it.
        std::function<void()> openRealFamily;
        /// The run panel's save buttons and the toolbar's Save: the file the
        /// user picked.
        std::function<void(const QString&)> saveRunBed, saveRunTsv;
        /// The toolbar's Copy: the text put on the clipboard (the run panel's).
        std::function<QString()> copyRun;
        /// The plot tab is about to show: the SVG text to draw.
        std::function<QByteArray()> plot;
        /// File > Export report...: writes the report to the file picked.
        std::function<void(const QString&)> exportReport;
        /// Where file dialogs open: the data directory.
        std::function<QString()> dataDirectory;
        /// File > Open results...: shows the genome-wide results of the directory picked.
        std::function<void(const QString&)> openResults;
    };
    MainWindow(Canvas* view, Commands commands);

    Canvas* view() const { return view_; }
    QLabel* snpPane() const { return snpPane_; }
    QLabel* messagePane() const { return messagePane_; }
    /// The action that carries command `id`, or nullptr.
    QAction* action(int id) const;
    /// What the title names before " - varnock": the data loaded; "  DEMO "
    /// until the application names it.
    void setDocumentName(const QString& name);

    /// After a start-up that loaded nothing: `reason` (what is missing) goes
    /// into the view and the status bar, and the commands that need data are
    /// disabled with it, until called again with an empty reason.
    void setDataMissing(const QString& reason);
    /// While a real family is shown (`vcf` names it; empty: none any more):
    /// the simulation's commands and Export report wait, each saying why, and
    /// the chromosome view says where the family is.
    void setRealFamily(const QString& vcf);
    /// The seed of this session, in its own status-bar pane.
    void setSeed(std::uint32_t seed);
    /// The run panel's text (the last run in SNPs, bp and cM).
    void setRunText(const QString& text);
    /// The plot tab draws again from Commands::plot when it is next shown.
    void plotChanged();

    QLabel* seedPane() const { return seedPane_; }
    QPlainTextEdit* runText() const { return runText_; }
    QDockWidget* runPanel() const { return runPanel_; }
    QTabWidget* tabs() const { return tabs_; }
    QSvgWidget* plot() const { return plot_; }
    TrackTab* trackTab() const { return trackTab_; }
    PedigreeCanvas* pedigree() const { return pedigree_; }
    GenomeTab* genomeTab() const { return genomeTab_; }
    QPushButton* saveBedButton() const { return saveBed_; }
    QPushButton* saveTsvButton() const { return saveTsv_; }

private:
    void buildMenus(const Commands& commands);
    void buildStatusBar();
    void buildRunPanel(const Commands& commands);
    void about();
    void showPlot();
    /// Asks where to save the run and in which form (TSV or BED, by the
    /// filter or the name's extension) and saves it there.
    void saveRunAs(const Commands& commands);

    Canvas* view_;
    QLabel* snpPane_ = nullptr;
    QLabel* messagePane_ = nullptr;
    QLabel* seedPane_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QScrollArea* plotScroll_ = nullptr;
    QSvgWidget* plot_ = nullptr;
    TrackTab* trackTab_ = nullptr;
    PedigreeCanvas* pedigree_ = nullptr;
    GenomeTab* genomeTab_ = nullptr;
    QDockWidget* runPanel_ = nullptr;
    QPlainTextEdit* runText_ = nullptr;
    QPushButton* saveBed_ = nullptr;
    QPushButton* saveTsv_ = nullptr;
    std::function<QByteArray()> plotSource_;
    bool plotStale_ = true;
    bool dataLoaded_ = true;  ///< whether the commands that need data may run
    bool runShown_ = false;   ///< whether a compute run has run since the data was opened
    /// Merge and extend work on a compute run's segments: enabled only with
    /// data loaded and a run since it was.
    void enableFollowUps();
};

}  // namespace varnock::qt

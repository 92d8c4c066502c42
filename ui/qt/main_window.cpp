/*
 * Lays out the main window in its constructor (tabs, menus, toolbar, status bar, run panel) and
 * afterwards keeps it in step with the data through its setters. User actions leave through the
 * callbacks in Commands, so file dialogs are opened here while the reading and writing happens
 * behind the callbacks. Each command's QAction carries its id as data, and the setters find
 * actions by that id rather than through stored pointers. Two flags, dataLoaded_ and runShown_,
 * decide together whether merge and extend can be used; setRunText, setDataMissing and
 * setRealFamily update them. The plot is drawn lazily, when its tab is in front and something has
 * changed.
 */
#include "ui/qt/main_window.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QSvgWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "engine/observer.h"
#include "platform/host.h"
#include "ui/qt/canvas.h"
#include "ui/qt/genome_tab.h"
#include "ui/qt/track_view.h"

namespace varnock::qt {

namespace {

/// The view's picture reaches x 1270 (the right-hand axis label starts at
/// 1255 and runs past it) and the read-outs y 860.
constexpr int kViewWidth = 1280, kViewHeight = 880;
constexpr int kAxisLabelX = 1255;
/// The commands that need loaded data.
constexpr int kDataCommands[] = {kStartCompute, kMergeCloseSegments, kExtendSegments};

/// A 16 by 15 toolbar image with a letter, for commands the style has no
/// picture for.
QIcon letterIcon(const QString& letter) {
    QPixmap pixmap(16, 15);
    // A new QPixmap holds undefined pixels, so it has to be filled before anything is painted on
    // it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    // A one-pixel pen outlines a rectangle one pixel larger than its stated size: 15 by 14 covers
    // columns 0 to 15 and rows 0 to 14, the pixmap's outer edge. With 16 by 15 the right and
    // bottom lines would fall outside.
    painter.drawRect(0, 0, 15, 14);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, letter);
    return QIcon(pixmap);
}

}  // namespace

// Takes Commands by value and keeps just the plot source as a member. The copy ends with the
// constructor, so handlers made in the build methods must capture what they need by value.
MainWindow::MainWindow(Canvas* view, Commands commands) : view_(view), plotSource_(commands.plot) {
    setObjectName(QStringLiteral("mainWindow"));
    // Wide enough for the whole right-hand axis label, so scrolling reaches it.
    const int labelEnd = kAxisLabelX + view_->fontMetrics().horizontalAdvance(QStringLiteral("116414")) + 10;
    // The label's width depends on the font. At 42 pixels the end is 1255 + 42 + 10 = 1307, which
    // wins over 1280; at 10 pixels it is 1275 and 1280 stays.
    view_->setMinimumSize(std::max(kViewWidth, labelEnd), kViewHeight);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("viewScroll"));
    // The scroll area takes ownership of the view here, so view_ is a plain pointer that must not
    // be deleted separately.
    scroll->setWidget(view_);
    // Lets the view grow with the viewport but not shrink below the minimum size set above; in a
    // smaller window scroll bars appear instead.
    scroll->setWidgetResizable(true);
    scroll->setBackgroundRole(QPalette::Base);

    // The picture made for reading, from the same drawing as --plot.
    plot_ = new QSvgWidget;
    plot_->setObjectName(QStringLiteral("plot"));
    plotScroll_ = new QScrollArea(this);
    // This area is left non-resizable, unlike the chromosome view's, so the plot keeps the size
    // showPlot gives it.
    plotScroll_->setWidget(plot_);
    plotScroll_->setBackgroundRole(QPalette::Base);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tabs"));
    tabs_->setDocumentMode(true);
    tabs_->addTab(scroll, QStringLiteral("Chromosome view"));
    // Must stay the second tab: the handler below and plotChanged both recognise the plot by index
    // 1, so a tab inserted before it would break the lazy drawing.
    tabs_->addTab(plotScroll_, QStringLiteral("Plot"));
    // Beside the chromosome view, which keeps its fixed scale: the tracks fit
    // any window and move, the pedigree shows who is who.
    trackTab_ = new TrackTab(this);
    tabs_->addTab(trackTab_, QStringLiteral("Tracks"));
    pedigree_ = new PedigreeCanvas;
    auto* pedigreeScroll = new QScrollArea(this);
    pedigreeScroll->setObjectName(QStringLiteral("pedigreeScroll"));
    pedigreeScroll->setWidget(pedigree_);
    pedigreeScroll->setBackgroundRole(QPalette::Base);
    pedigreeScroll->setWidgetResizable(true);
    tabs_->addTab(pedigreeScroll, QStringLiteral("Pedigree"));
    // A genome-wide run's results, opened from the File menu.
    genomeTab_ = new GenomeTab(this);
    tabs_->addTab(genomeTab_, QStringLiteral("Genome"));
    // Coming forward is the moment a plot change made behind another tab gets drawn; showPlot
    // returns at once if nothing changed.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1) showPlot();
    });
    setCentralWidget(tabs_);
    // The menus come before the run panel because buildRunPanel looks up the View menu by name,
    // and its closing setRunText looks up the Save, Copy, merge and extend actions. Built the
    // other way round, those look-ups would find nothing and the actions would start out enabled.
    buildMenus(commands);
    buildStatusBar();
    buildRunPanel(commands);
    setDocumentName(QStringLiteral("  DEMO "));
}

// The two buttons and the toolbar's Save end in the same callbacks; the buttons fix the format
// beforehand, while saveRunAs lets the dialog decide it.
void MainWindow::buildRunPanel(const Commands& commands) {
    runPanel_ = new QDockWidget(QStringLiteral("Run"), this);
    runPanel_->setObjectName(QStringLiteral("runPanel"));
    auto* body = new QWidget(runPanel_);
    auto* layout = new QVBoxLayout(body);
    runText_ = new QPlainTextEdit(body);
    runText_->setObjectName(QStringLiteral("runText"));
    runText_->setReadOnly(true);  // selectable and copyable, not editable
    runText_->setLineWrapMode(QPlainTextEdit::NoWrap);
    runText_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(runText_);
    auto* buttons = new QHBoxLayout;
    saveBed_ = new QPushButton(QStringLiteral("Save as BED..."), body);
    saveBed_->setObjectName(QStringLiteral("saveRunBed"));
    saveTsv_ = new QPushButton(QStringLiteral("Save as TSV..."), body);
    saveTsv_->setObjectName(QStringLiteral("saveRunTsv"));
    // The dialogs open in the data directory, where the run's files are.
    auto save = [this, dirOf = commands.dataDirectory](const QString& filter,
                                                       const std::function<void(const QString&)>& write) {
        // The inner handler holds copies of the filter, the writer and the directory callback,
        // because it runs long after `commands` is gone. The directory is asked for at each click,
        // so the dialog follows a change of data directory.
        return [this, filter, write, dirOf] {
            const QString path =
                QFileDialog::getSaveFileName(this, QStringLiteral("Save the run"), dirOf ? dirOf() : QString(), filter);
            // An empty path means the dialog was cancelled; nothing is written then, nor when no
            // writer was supplied.
            if (!path.isEmpty() && write) write(path);
        };
    };
    connect(saveBed_, &QPushButton::clicked, this, save(QStringLiteral("BED (*.bed)"), commands.saveRunBed));
    connect(saveTsv_, &QPushButton::clicked, this, save(QStringLiteral("TSV (*.tsv)"), commands.saveRunTsv));
    buttons->addWidget(saveBed_);
    buttons->addWidget(saveTsv_);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    runPanel_->setWidget(body);
    addDockWidget(Qt::RightDockWidgetArea, runPanel_);
    // Narrow beside the view, which needs its 1280 pixels; the table scrolls.
    resizeDocks({runPanel_}, {runText_->fontMetrics().horizontalAdvance(QString(48, QLatin1Char('x')))}, Qt::Horizontal);
    // Found by object name, which buildMenus sets. The dock's own toggle action stays in step with
    // the panel even when it is closed by its title bar, which a separate action would not do by
    // itself.
    if (QMenu* viewMenu = menuBar()->findChild<QMenu*>(QStringLiteral("viewMenu"))) {
        QAction* toggle = runPanel_->toggleViewAction();
        toggle->setText(QStringLiteral("&Run Panel"));
        toggle->setStatusTip(QStringLiteral("Show or hide the last run's panel"));
        viewMenu->addAction(toggle);
    }
    // Puts the panel in its state before a run: placeholder text, with saving, copying, merging
    // and extending disabled.
    setRunText({});
}

// Empty text stands for "no run" and is the sole test used here, so a caller must pass an empty
// string, not a message of its own, to clear the panel.
void MainWindow::setRunText(const QString& text) {
    runText_->setPlainText(text.isEmpty() ? QStringLiteral("No compute run yet.") : text);
    // Nothing to save or copy before a run: a save then would only put an
    // empty file over the one picked.
    for (QWidget* w : std::initializer_list<QWidget*>{saveBed_, saveTsv_}) w->setEnabled(!text.isEmpty());
    for (int id : {kFileSave, kEditCopy}) {
        if (QAction* a = action(id)) a->setEnabled(!text.isEmpty());
    }
    // Set before enableFollowUps, which reads it; the other order would leave merge and extend one
    // call behind.
    runShown_ = !text.isEmpty();
    enableFollowUps();
}

// Merge and extend need both loaded data and a run, so this is called whenever either flag may
// have changed. With data loaded and no run, both are disabled and the tooltip says a run is
// needed; with both, they are enabled and the tooltip is cleared.
void MainWindow::enableFollowUps() {
    for (int id : {kMergeCloseSegments, kExtendSegments}) {
        for (QAction* a : findChildren<QAction*>()) {
            // The search also returns actions this class did not make, such as the dock's toggle.
            // One without data reads as 0, so a command id of 0 would match those too.
            if (a->data().toInt() != id) continue;
            a->setEnabled(dataLoaded_ && runShown_);
            // Without loaded data the tooltip is left alone, because setDataMissing or
            // setRealFamily has put the more useful reason there.
            if (dataLoaded_) {
                a->setToolTip(runShown_ ? QString()
                                        : QStringLiteral("Needs a compute run since the data was opened"));
            }
        }
    }
}

void MainWindow::saveRunAs(const Commands& commands) {
    const QString tsv = QStringLiteral("TSV (*.tsv)"), bed = QStringLiteral("BED (*.bed)");
    // Goes into the dialog as the preselected filter and comes back as the one the user chose.
    QString filter = tsv;
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save the run"),
                                                      commands.dataDirectory ? commands.dataDirectory() : QString(),
                                                      tsv + QStringLiteral(";;") + bed, &filter);
    if (path.isEmpty()) return;
    // A known extension outranks the filter, which only decides for other names. "run.bed" under
    // the TSV filter is saved as BED, "run.tsv" under the BED filter as TSV, and "run" or
    // "run.txt" in whichever format the filter names. Case is ignored, so "RUN.BED" counts as BED.
    const bool asBed = path.endsWith(QStringLiteral(".bed"), Qt::CaseInsensitive) ||
                       (!path.endsWith(QStringLiteral(".tsv"), Qt::CaseInsensitive) && filter == bed);
    const auto& write = asBed ? commands.saveRunBed : commands.saveRunTsv;
    if (write) write(path);
}

// Marks the picture out of date and redraws at once only if its tab is in front, so a series of
// commands run from another tab costs no drawing.
void MainWindow::plotChanged() {
    plotStale_ = true;
    if (tabs_->currentIndex() == 1) showPlot();
}

void MainWindow::showPlot() {
    // Nothing is drawn when the picture is current or no source was supplied; in the latter case
    // the plot stays marked as changed.
    if (!plotStale_ || !plotSource_) return;
    plotStale_ = false;
    plot_->load(plotSource_());
    // The scroll area does not resize this widget, so it has to take the new picture's own size
    // here; otherwise the picture would be squeezed into the size of the one before.
    plot_->resize(plot_->sizeHint());
}

// An empty reason means the data loaded. The loop switches the three data commands together, and
// enableFollowUps then disables merge and extend again if no run is shown.
void MainWindow::setDataMissing(const QString& reason) {
    const bool loaded = reason.isEmpty();
    for (int id : kDataCommands) {
        for (QAction* a : findChildren<QAction*>()) {
            if (a->data().toInt() != id) continue;
            a->setEnabled(loaded);
            a->setToolTip(loaded ? QString() : QStringLiteral("Needs input data: ") + reason);
        }
    }
    const QString notice =
        loaded ? QString() : QStringLiteral("No data loaded: %1. Use File > Open directory... to load a dataset, or File > "
                                        "Open pedigree... for another pedigree.").arg(reason);
    // Has to be current before enableFollowUps, and that call has to follow the loop, which has
    // just enabled merge and extend without looking at the run.
    dataLoaded_ = loaded;
    enableFollowUps();
    messagePane_->setText(loaded ? QStringLiteral("Ready") : notice);
    // Uses the notice rather than the pane's text, so after a successful load the tooltip and the
    // view's notice are both emptied instead of saying "Ready".
    messagePane_->setToolTip(notice);
    view_->setNotice(notice);
}

// A non-empty name disables what works on simulated data; an empty one enables it again and clears
// the view's notice. Since the empty name also marks data as loaded, setDataMissing must come
// afterwards when a load has failed, or the commands stay enabled.
void MainWindow::setRealFamily(const QString& vcf) {
    const bool shown = !vcf.isEmpty();
    // Cleared while a family is shown so that a later setRunText, with the family's stages, does
    // not enable merge and extend or replace their tooltip.
    dataLoaded_ = !shown;
    const QString tip =
        QStringLiteral("A real family is shown (%1): File > Open directory... loads a simulation's data").arg(vcf);
    for (int id : kDataCommands) {
        for (QAction* a : findChildren<QAction*>()) {
            if (a->data().toInt() != id) continue;
            a->setEnabled(!shown);
            a->setToolTip(shown ? tip : QString());
        }
    }
    // Needed only on the way back, when the loop has enabled all three commands and merge and
    // extend must still wait for a run. While a family is shown the loop has already disabled
    // them.
    if (!shown) enableFollowUps();
    if (QAction* report = action(kExportReport)) {
        report->setEnabled(!shown);
        report->setToolTip(shown ? QString::fromUtf8(kRealFamilyReportTip) : QString());
    }
    view_->setNotice(shown ? QStringLiteral("A real family is shown (%1): its calls, where the affected can share "
                                            "and the regions detected are in the Tracks tab, the family in the "
                                            "Pedigree tab, the stages in the run panel. This view shows a "
                                            "simulation's data: File > Open directory... loads one.")
                                 .arg(vcf)
                           : QString());
}

// The pane is hidden until the first call, so no empty frame shows before a seed is known.
void MainWindow::setSeed(std::uint32_t seed) {
    seedPane_->setText(QStringLiteral("seed %1").arg(seed));
    seedPane_->setVisible(true);
}

void MainWindow::setDocumentName(const QString& name) {
    setWindowTitle(name + QStringLiteral(" - ") + QString::fromUtf8(kAppTitle));
}

// Returns the first match, or nullptr, which callers must check. The menu's and the toolbar's
// About share one id, so this reaches only one of them; code that must change each action with an
// id loops over findChildren instead.
QAction* MainWindow::action(int id) const {
    for (QAction* a : findChildren<QAction*>()) {
        if (a->data().toInt() == id) return a;
    }
    return nullptr;
}

void MainWindow::buildMenus(const Commands& commands) {
    // Parenting each action to the window is what lets findChildren reach it later, even if it
    // sits in a menu or toolbar, and the window deletes it. The id stored as data is the key for
    // those look-ups.
    auto make = [this](const QString& text, int id, const QString& tip, QKeySequence key = {}) {
        auto* action = new QAction(text, this);
        action->setData(id);
        action->setStatusTip(tip);
        if (!key.isEmpty()) action->setShortcut(key);
        return action;
    };
    QStyle* look = style();

    // The run's files are written as each command ends, so Exit has nothing
    // left to save and asks nothing.
    QAction* exit = make(QStringLiteral("E&xit"), kAppExit,
                         QStringLiteral("Quit the application; every result file is already written"));
    connect(exit, &QAction::triggered, this, &QWidget::close);
    QMenu* fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* openDirectory = make(QStringLiteral("Open &directory..."), kOpenDirectory,
                                  QStringLiteral("Load the input files of another directory"));
    openDirectory->setObjectName(QStringLiteral("actionOpenDirectory"));
    connect(openDirectory, &QAction::triggered, this, commands.openDirectory);
    fileMenu->addAction(openDirectory);
    QAction* openPedigree = make(QStringLiteral("Open &pedigree..."), kOpenPedigree,
                                 QStringLiteral("Load the data again with another pedigree file, e.g. a PLINK .fam"));
    openPedigree->setObjectName(QStringLiteral("actionOpenPedigree"));
    connect(openPedigree, &QAction::triggered, this, commands.openPedigree);
    fileMenu->addAction(openPedigree);
    QAction* openRealFamily =
        make(QStringLiteral("Open real &family..."), kOpenRealFamily,
             QStringLiteral("Detect on a real family's genotypes (VCF/BCF), pedigree and panel, as varnock detect does"));
    openRealFamily->setObjectName(QStringLiteral("actionOpenRealFamily"));
    connect(openRealFamily, &QAction::triggered, this, commands.openRealFamily);
    fileMenu->addAction(openRealFamily);
    QAction* exportReport = make(QStringLiteral("&Export report..."), kExportReport,
                                 QStringLiteral("Write a self-contained HTML report of the data and the last run"));
    exportReport->setObjectName(QStringLiteral("actionExportReport"));
    // Captures a copy of `commands`, since the reference is dead by the time the action fires. The
    // suggested name is built then from the current directory: "/data/a" gives
    // "/data/a/report.html".
    connect(exportReport, &QAction::triggered, this, [this, commands] {
        const QString dir = commands.dataDirectory ? commands.dataDirectory() : QString();
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export report"),
                                                          dir + QStringLiteral("/report.html"),
                                                          QStringLiteral("HTML (*.html)"));
        if (!path.isEmpty() && commands.exportReport) commands.exportReport(path);
    });
    fileMenu->addAction(exportReport);
    QAction* openResults = make(QStringLiteral("Open &results..."), kOpenResults,
                                QStringLiteral("Show the results directory of a genome-wide run in the Genome tab"));
    openResults->setObjectName(QStringLiteral("actionOpenResults"));
    connect(openResults, &QAction::triggered, this, [this, commands] {
        const QString dir = commands.dataDirectory ? commands.dataDirectory() : QString();
        const QString path = QFileDialog::getExistingDirectory(this, QStringLiteral("Open the results of a genome-wide run"), dir);
        if (!path.isEmpty() && commands.openResults) commands.openResults(path);
    });
    fileMenu->addAction(openResults);
    fileMenu->addSeparator();
    fileMenu->addAction(exit);

    auto* toolbar = new QToolBar(QStringLiteral("Standard"), this);
    toolbar->setObjectName(QStringLiteral("toolbar"));
    // The size letterIcon draws at, so the Copy image is shown unscaled.
    toolbar->setIconSize(QSize(16, 15));
    addToolBar(Qt::TopToolBarArea, toolbar);

    QMenu* viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    // buildRunPanel finds the menu by this name to add the panel's toggle; renaming it here alone
    // would drop that entry without an error.
    viewMenu->setObjectName(QStringLiteral("viewMenu"));
    QAction* showToolbar = make(QStringLiteral("&Toolbar"), kViewToolbar, QStringLiteral("Show or hide the toolbar"));
    showToolbar->setCheckable(true);
    // Checked before the signal is connected, so building the menu does not itself call
    // setVisible.
    showToolbar->setChecked(true);
    connect(showToolbar, &QAction::toggled, toolbar, &QWidget::setVisible);
    QAction* showStatus = make(QStringLiteral("&Status Bar"), kViewStatusBar, QStringLiteral("Show or hide the status bar"));
    showStatus->setCheckable(true);
    showStatus->setChecked(true);
    // The bar is fetched when the entry is toggled, not captured, because buildStatusBar has not
    // run yet at this point.
    connect(showStatus, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });
    viewMenu->addAction(showToolbar);
    viewMenu->addAction(showStatus);

    QMenu* operation = menuBar()->addMenu(QStringLiteral("operation"));
    operation->setToolTipsVisible(true);  // why a command is disabled
    struct Op {
        const char* text;
        int id;
        std::function<void()> run;
        const char* name;
    };
    // The prompt of "start to compute" is the SNP pane's initial text: both
    // come from the same string, as they always have.
    const Op ops[] = {{"start to compute", kStartCompute, commands.startCompute, "actionStartCompute"},
                      {"merge close segments", kMergeCloseSegments, commands.mergeCloseSegments, "actionMerge"},
                      {"extend2000", kExtendSegments, commands.extendSegments, "actionExtend"}};
    for (const Op& op : ops) {
        // The same text is spelt out again where buildStatusBar makes the SNP pane, so a change
        // has to be made in both places. The other two commands get an empty status tip.
        QAction* action = make(QString::fromUtf8(op.text), op.id, op.id == kStartCompute ? QStringLiteral("SNP:XXXX ") : QString());
        action->setObjectName(QString::fromUtf8(op.name));
        // The connection keeps its own copy of the function, which therefore outlives this local
        // array. It is called without a check, so each of the three must be set: calling an empty
        // std::function throws.
        connect(action, &QAction::triggered, this, op.run);
        operation->addAction(action);
    }

    QAction* about = make(QStringLiteral("&About varnock..."), kAppAbout, QStringLiteral("Display program information, version number and copyright"));
    connect(about, &QAction::triggered, this, &MainWindow::about);
    menuBar()->addMenu(QStringLiteral("&Help"))->addAction(about);

    // The toolbar's buttons each do what their menu or panel counterpart
    // does: Open loads a directory (File > Open directory...), Save saves
    // the run as the run panel does, Copy puts the run panel's text on the
    // clipboard; Save and Copy wait for a run.
    QAction* fileOpen = make(QStringLiteral("Open"), kFileOpen, openDirectory->statusTip(), QKeySequence(Qt::CTRL | Qt::Key_O));
    fileOpen->setIcon(look->standardIcon(QStyle::SP_DialogOpenButton));
    connect(fileOpen, &QAction::triggered, this, commands.openDirectory);
    QAction* fileSave = make(QStringLiteral("Save"), kFileSave, QStringLiteral("Save the last run's stages as TSV or BED"),
                             QKeySequence(Qt::CTRL | Qt::Key_S));
    fileSave->setIcon(look->standardIcon(QStyle::SP_DialogSaveButton));
    connect(fileSave, &QAction::triggered, this, [this, commands] { saveRunAs(commands); });
    QAction* copy = make(QStringLiteral("Copy"), kEditCopy, QStringLiteral("Copy the last run's text to the clipboard"));
    copy->setIcon(letterIcon(QStringLiteral("C")));
    // Copies just the one callback it needs. The text is asked for at the click, so the clipboard
    // gets the run as it stands then.
    connect(copy, &QAction::triggered, this, [copyRun = commands.copyRun] {
        if (copyRun) QApplication::clipboard()->setText(copyRun());
    });
    QAction* aboutButton = make(QStringLiteral("About"), kAppAbout, about->statusTip());
    aboutButton->setIcon(look->standardIcon(QStyle::SP_MessageBoxQuestion));
    connect(aboutButton, &QAction::triggered, this, &MainWindow::about);

    toolbar->addAction(fileOpen);
    toolbar->addAction(fileSave);
    toolbar->addSeparator();
    toolbar->addAction(copy);
    toolbar->addSeparator();
    toolbar->addAction(aboutButton);
}

void MainWindow::buildStatusBar() {
    messagePane_ = new QLabel(QStringLiteral("Ready"), this);
    messagePane_->setObjectName(QStringLiteral("messagePane"));
    // A long text (a load error naming a path) is cut at the bar's end, its
    // whole in the tooltip and the view's notice, rather than widening the
    // window past the screen.
    messagePane_->setMinimumWidth(1);
    messagePane_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The stretch of 1 gives this pane the space the permanent panes on the right leave over,
    // however short its text is.
    statusBar()->addWidget(messagePane_, 1);
    // No CAP, NUM and SCRL panes: the toolkit cannot read the lock keys'
    // state on every platform, and a pane that never changes tells nothing.
    // The session's seed, so a session can be repeated (VARNOCK_SEED).
    seedPane_ = new QLabel(this);
    seedPane_->setObjectName(QStringLiteral("seedPane"));
    seedPane_->setFrameShape(QFrame::Panel);
    seedPane_->setFrameShadow(QFrame::Sunken);
    statusBar()->addPermanentWidget(seedPane_);
    seedPane_->setVisible(false);  // until the seed is known
    snpPane_ = new QLabel(QStringLiteral("SNP:XXXX "), this);
    snpPane_->setObjectName(QStringLiteral("snpPane"));
    snpPane_->setFrameShape(QFrame::Panel);
    snpPane_->setFrameShadow(QFrame::Sunken);
    statusBar()->addPermanentWidget(snpPane_);
}

void MainWindow::about() {
    QDialog box(this);
    box.setObjectName(QStringLiteral("aboutBox"));
    box.setWindowTitle(QStringLiteral("About varnock"));
    auto* layout = new QVBoxLayout(&box);
    auto* icon = new QLabel(&box);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    layout->addWidget(icon);
    layout->addWidget(new QLabel(QStringLiteral("varnock, Version 0.1"), &box));
    layout->addWidget(new QLabel(QStringLiteral("Linkage analysis by simulation"), &box));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    layout->addWidget(buttons);
    // Blocks in its own event loop until the dialog is closed, which is why the box can live on
    // the stack; its labels and buttons are its children and go with it.
    box.exec();
}

}  // namespace varnock::qt

#include "ui/qt/gui_app.h"

#include <cstdlib>
#include <new>
#include <ostream>
#include <stdexcept>

#include "engine/engine.h"
#include "engine/errors.h"
#include "simulation/simulation.h"

namespace varnock::qt {

namespace {

RunOptions optionsFor(const std::string& dataDir) {
    RunOptions options;
    options.dataDir = dataDir;
    options.outDir = dataDir;
    return options;
}

}  // namespace

QString errorText(std::exception_ptr error) { return QString::fromUtf8(describeError(error).text); }

GuiApp::GuiApp(const std::string& dataDir)
    : options_(optionsFor(dataDir)), view_(state_, host_, options_), content_(state_), zoom_(state_, host_, content_), canvas_(new Canvas) {
    canvas_->setObjectName(QStringLiteral("view"));
    canvas_->onPaint = [this](Surface& paint) {
        view_.OnDraw(paint);
        host_.painted();
    };
    canvas_->onMouseMove = [this](int x, int y) { view_.OnMouseMove(x, y); };
    canvas_->onRightPress = [this](int x, int y) { view_.OnRButtonDown(x, y); };
    canvas_->onDoubleClick = [this](int x, int y) { view_.OnLButtonDblClk(x, y); };
    canvas_->guard = [this](const std::function<void()>& handler) { guarded(handler); };

    MainWindow::Commands commands;
    commands.startCompute = [this] { guarded([this] { view_.OnStartCompute(); }); };
    commands.mergeCloseSegments = [this] { guarded([this] { view_.OnMergeCloseSegments(); }); };
    commands.extendSegments = [this] { guarded([this] { view_.OnExtendSegments(); }); };
    window_ = std::make_unique<MainWindow>(canvas_, commands);

    host_.setView(canvas_);
    host_.setWindow(window_.get());
    host_.setSnpPane(window_->snpPane());
    host_.setZoomHandlers(&zoom_);

}

void GuiApp::guarded(const std::function<void()>& command) {
    QString failure;
    try {
        command();
    } catch (const MeiosisStop& stop) {
        // Inconsistent pedigree data ends the process. The window shows why
        // first; pressing OK stands for the key the console asks for, so the
        // process does not wait on a terminal nobody sees.
        host_.endProgress();
        std::exit(runMeiosisStopExit(stop, *state_.console,
                                     [this](const std::string& text) { host_.messageBox(text, kAppTitle); }, false));
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    host_.endProgress();
    if (!failure.isEmpty()) host_.messageBox(failure.toStdString(), kAppTitle);
}

bool GuiApp::startUp() {
    QString failure;
    try {
        HostObserver observer(host_);
        varnock::startUp(state_, options_, observer);
        return true;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // Half-loaded data would be worse than none: every command checks what it
    // needs and says what is missing.
    std::ostream* console = state_.console;
    state_ = AnalysisState();
    state_.console = console;
    host_.messageBox(failure.toStdString(), kAppTitle);
    return false;
}

}  // namespace varnock::qt

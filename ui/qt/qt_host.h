// The window layer on Qt Widgets: message boxes, the three dialogs, the
// view's repaints and client surfaces, the status bar's SNP pane and a
// progress dialog for long commands (with Cancel for those that can stop).
#pragma once

#include <QLabel>
#include <QPointer>
#include <QProgressDialog>

#include "platform/host.h"
#include "ui/qt/canvas.h"

namespace varnock {
class ZoomInGapHandlers;
}

namespace varnock::qt {

class QtHost : public Host {
public:
    /// `view` is the canvas the view's handlers draw on; `window` parents the
    /// dialogs and message boxes (both may be set later).
    void setView(Canvas* view) { view_ = view; }
    void setWindow(QWidget* window) { window_ = window; }
    void setSnpPane(QLabel* pane) { snpPane_ = pane; }
    /// The handlers behind the "Zoom in a gap" dialog's picture and pointer.
    void setZoomHandlers(ZoomInGapHandlers* handlers) { zoom_ = handlers; }

    void messageBox(std::string_view text, std::string_view caption) override;
    DialogResult runDialog(DialogModel& dialog) override;
    void invalidate(bool erase) override;
    void update() override;
    std::unique_ptr<Surface> clientSurface() override;
    void setStatusPane(std::string_view text, int width) override;
    void progress(std::string_view what, long done, long total) override;
    /// Gives the progress dialog a Cancel button the first time it is asked
    /// and says whether it was pressed.
    bool cancelRequested() override;

    /// Closes the progress dialog; called when a command ends.
    void endProgress();
    /// The view painted: nothing is waiting any more.
    void painted() { pending_ = false; }

private:
    QWidget* dialogParent() const;
    void scheduleRepaint();
    /// Handles pending events while a command runs: paints and timers, and
    /// the progress dialog's own input once it has a Cancel button.
    void handleEvents();

    QPointer<Canvas> view_;
    QPointer<QWidget> window_;
    QPointer<QLabel> snpPane_;
    QPointer<QProgressDialog> progress_;
    ZoomInGapHandlers* zoom_ = nullptr;
    bool pending_ = false;
};

}  // namespace varnock::qt

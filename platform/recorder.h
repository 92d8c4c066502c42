// Headless implementations of the window layer: a surface that records every
// call, and a host that answers dialogs from given values, keeps message-box
// texts and runs paints through the view's paint handler.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/host.h"

namespace varnock {

/// One recorded drawing call.
struct DrawCall {
    enum class Op { CreatePen, SelectPen, DeletePen, MoveTo, LineTo, TextOut, SetTextColor,
                    SetTransparent, FillRect, TextExtent };
    enum class Target { Paint, Client };
    Target target = Target::Client;
    Op op = Op::MoveTo;
    int a = 0, b = 0, c = 0, d = 0;  ///< coordinates, pen id and width as the op needs
    Color color;
    std::string text;
};

/// Appends every call to a shared log.
class RecordingSurface : public Surface {
public:
    RecordingSurface(std::vector<DrawCall>& log, DrawCall::Target target) : log_(log), target_(target) {}
    PenId createPen(int width, Color color) override;
    void selectPen(PenId pen) override;
    void deletePen(PenId pen) override;
    void moveTo(int x, int y) override;
    void lineTo(int x, int y) override;
    void textOut(int x, int y, std::string_view text) override;
    void setTextColor(Color color) override;
    void setTransparentBackground() override;
    void fillSolidRect(int left, int top, int right, int bottom, Color color) override;
    Size textExtent(std::string_view text) override;

private:
    DrawCall& add(DrawCall::Op op);
    std::vector<DrawCall>& log_;
    DrawCall::Target target_;
    static inline int nextPen_ = 1;
};

/// A host without a window. Paints run the registered paint handler on a
/// recording surface. Closing a message box schedules a repaint of the view
/// that is handled at the next turn of the event loop (the next message box,
/// or update()), as it is when a box that covered a real window closes.
class HeadlessHost : public Host {
public:
    /// Called for each message box with its text (the command line prints it).
    std::function<void(std::string_view)> onMessage;
    /// Answers a dialog; default: confirm with the values the dialog holds.
    std::function<DialogResult(DialogModel&)> onDialog;
    /// Long-work reports.
    std::function<void(std::string_view, long, long)> onProgress;

    /// The view's paint handler, run for every paint.
    void setPaintHandler(std::function<void(Surface&)> paint) { paint_ = std::move(paint); }

    void messageBox(std::string_view text, std::string_view caption) override;
    DialogResult runDialog(DialogModel& dialog) override;
    void invalidate(bool erase) override;
    void update() override;
    std::unique_ptr<Surface> clientSurface() override;
    void setStatusPane(std::string_view text, int width) override;
    void progress(std::string_view what, long done, long total) override;

    /// Everything drawn so far, on any surface.
    std::vector<DrawCall> calls;
    /// Message-box texts in order.
    std::vector<std::string> messages;
    /// Dialog ids in the order they were run.
    std::vector<int> dialogs;
    std::string statusText;
    int paints = 0;
    /// Index into `calls` where the picture on screen starts: the last erase.
    std::size_t pictureStart = 0;

private:
    void paintNow();
    std::function<void(Surface&)> paint_;
    bool pending_ = false;
    bool pendingErase_ = false;
};

/// Answers a dialog's fields from texts given per control id, as a user
/// typing them would: each field is parsed in order and the first invalid
/// text stops the exchange (fields before it keep their new values).
/// Returns false and names the field in `error` when a text is invalid.
bool applyDialogAnswers(DialogModel& dialog, const std::map<int, std::string>& answers, std::string& error);

}  // namespace varnock

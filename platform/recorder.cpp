/*
 * Turns drawing calls into log entries and plays the part of a window without having one. Each
 * surface the host creates appends to the host's single `calls` log, so paint and client drawing
 * stay in the order they happened and differ only in their target. invalidate() just sets flags;
 * the paint runs from update(), which a message box and a dialog also call first, so pending
 * drawing is logged before either is answered. Dialog answers given as texts take a separate path
 * through an exchange of their own.
 */
#include "platform/recorder.h"

#include "state/text_io.h"

namespace varnock {

// The reference points into the log vector and is good only until the next add() on any surface
// sharing that log, so callers fill in their fields at once.
DrawCall& RecordingSurface::add(DrawCall::Op op) {
    DrawCall& call = log_.emplace_back();
    call.target = target_;
    call.op = op;
    return call;
}

PenId RecordingSurface::createPen(int width, Color color) {
    DrawCall& call = add(DrawCall::Op::CreatePen);
    // The counter is shared by all recording surfaces, so a paint surface and a client surface
    // writing to one log get different pen ids.
    call.a = nextPen_++;
    call.b = width;
    call.color = color;
    return call.a;
}
void RecordingSurface::selectPen(PenId pen) { add(DrawCall::Op::SelectPen).a = pen; }
void RecordingSurface::deletePen(PenId pen) { add(DrawCall::Op::DeletePen).a = pen; }
void RecordingSurface::moveTo(int x, int y) {
    DrawCall& call = add(DrawCall::Op::MoveTo);
    call.a = x;
    call.b = y;
}
void RecordingSurface::lineTo(int x, int y) {
    DrawCall& call = add(DrawCall::Op::LineTo);
    call.a = x;
    call.b = y;
}
void RecordingSurface::textOut(int x, int y, std::string_view text) {
    DrawCall& call = add(DrawCall::Op::TextOut);
    call.a = x;
    call.b = y;
    call.text = text;
}
void RecordingSurface::setTextColor(Color color) { add(DrawCall::Op::SetTextColor).color = color; }
void RecordingSurface::setTransparentBackground() { add(DrawCall::Op::SetTransparent); }
void RecordingSurface::fillSolidRect(int left, int top, int right, int bottom, Color color) {
    DrawCall& call = add(DrawCall::Op::FillRect);
    call.a = left;
    call.b = top;
    call.c = right;
    call.d = bottom;
    call.color = color;
}
Size RecordingSurface::textExtent(std::string_view text) {
    add(DrawCall::Op::TextExtent).text = text;
    // A fixed-width stand-in font: 7 by 16 pixels a character.
    return Size{static_cast<int>(text.size()) * 7, 16};
}

void HeadlessHost::messageBox(std::string_view text, std::string_view) {
    // The box's modal loop handles what was waiting to be painted.
    update();
    messages.emplace_back(text);
    if (onMessage) onMessage(text);
    pending_ = true;  // the area the box covered is repainted next turn
}

DialogResult HeadlessHost::runDialog(DialogModel& dialog) {
    update();
    dialogs.push_back(dialog.dialogId());
    DialogResult result = onDialog ? onDialog(dialog) : DialogResult::Ok;
    pending_ = true;
    return result;
}

void HeadlessHost::invalidate(bool erase) {
    pending_ = true;
    // An erase request sticks until the next paint: invalidate(true) followed by invalidate(false)
    // still erases.
    pendingErase_ = pendingErase_ || erase;
}

void HeadlessHost::update() {
    if (pending_) paintNow();
}

void HeadlessHost::paintNow() {
    // Taken before the handler adds its calls, so an erasing paint begins a new picture at its own
    // first call. Without an erase the index stays and the new calls add to the earlier picture.
    if (pendingErase_) pictureStart = calls.size();
    // Cleared before the handler runs: an invalidate() made during the paint then stays pending
    // for the next update() instead of being wiped out.
    pending_ = false;
    pendingErase_ = false;
    ++paints;
    if (paint_) {
        RecordingSurface surface(calls, DrawCall::Target::Paint);
        paint_(surface);
    }
}

std::unique_ptr<Surface> HeadlessHost::clientSurface() {
    return std::make_unique<RecordingSurface>(calls, DrawCall::Target::Client);
}

void HeadlessHost::setStatusPane(std::string_view text, int) { statusText = text; }

void HeadlessHost::progress(std::string_view what, long done, long total) {
    if (onProgress) onProgress(what, done, total);
}

namespace {
class AnswerExchange : public DataExchange {
public:
    AnswerExchange(const std::map<int, std::string>& answers) : answers_(answers) {}
    void intField(int id, int& value) override {
        if (failed) return;
        auto it = answers_.find(id);
        // A field without an answer keeps the value the dialog already holds and is no error.
        if (it == answers_.end()) return;
        if (!parseInt(it->second, value)) fail(id, "Please enter an integer.");
    }
    void realField(int id, double& value) override {
        if (failed) return;
        auto it = answers_.find(id);
        if (it == answers_.end()) return;
        if (!parseReal(it->second, value)) fail(id, "Please enter a number.");
    }
    void textField(int id, std::string& value) override {
        if (failed) return;
        if (auto it = answers_.find(id); it != answers_.end()) value = it->second;
    }
    bool failed = false;
    std::string error;

private:
    void fail(int id, const char* what) {
        failed = true;
        error = "field " + std::to_string(id) + ": " + what;
    }
    const std::map<int, std::string>& answers_;
};
}  // namespace

bool applyDialogAnswers(DialogModel& dialog, const std::map<int, std::string>& answers, std::string& error) {
    AnswerExchange exchange(answers);
    dialog.doDataExchange(exchange);
    error = exchange.error;
    return !exchange.failed;
}

}  // namespace varnock

/*
 * Passes each engine event straight to the host: texts to a message box, lines and scores to the
 * client surface. The line drawing builds its scale from the state's SNP count at each call, so it
 * follows a panel that has changed in between.
 */
#include "picture/host_observer.h"

#include <cstdio>

namespace varnock {

std::string scoreText(const Score& score) {
    char text[128];
    std::snprintf(text, sizeof text, "precision:%f,recall:%f", score.precision, score.recall);
    return text;
}

std::string elapsedTimeText(double minutes) {
    char text[128];
    std::snprintf(text, sizeof text, "end,and the time is:%f minutes", minutes);
    return text;
}

void HostObserver::runStarted() {
    if (view_) view_->drawCount = 0;
}

void HostObserver::note(std::string_view text, std::string_view caption) { host_.messageBox(text, caption); }

void HostObserver::repaint() {
    host_.invalidate(true);
    host_.update();
}

void HostObserver::progress(std::string_view what, long done, long total) { host_.progress(what, done, total); }

// Once the host has said yes the answer stays yes, even if the host's own flag drops again, so the
// engine and a later cancelled() agree. It is set by this call alone.
bool HostObserver::cancelRequested() {
    if (host_.cancelRequested()) cancelled_ = true;
    return cancelled_;
}

void HostObserver::regionKnown(int start, int end) {
    drawDiseasedLine(*host_.clientSurface(), ViewScale(state_.snpCount()), start, end);
}

void HostObserver::segmentsChanged(const std::vector<Segment>& segments) {
    drawSegmentLines(*host_.clientSurface(), ViewScale(state_.snpCount()), kRed, segments);
}

namespace {
void drawTopText(Host& host, int x, std::string_view text) {
    auto client = host.clientSurface();
    client->setTextColor(kRed);
    client->textOut(x, 85, text);
}
}  // namespace

void HostObserver::scored(const Score& score) { drawTopText(host_, 400, scoreText(score)); }

void HostObserver::finished(double minutes) {
    const std::string text = elapsedTimeText(minutes);
    host_.messageBox(text, "");
    // Same height as the scores but 250 pixels further right, so the two texts share a line.
    drawTopText(host_, 650, text);
}

}  // namespace varnock

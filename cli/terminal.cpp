/*
 * Draws progress and notes on standard error and carries result text to a descriptor or a file.
 * Engine reports enter through the observer, which passes progress to its bar; the bar adds a time
 * estimate and redraws one line. Bar and notes share that line, so the bar is taken off before a
 * note is printed. Results on standard output bypass the stream buffer, which is therefore flushed
 * first.
 */
#include "cli/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>

#include "state/errors.h"
#include "picture/host_observer.h"
#include "state/text_io.h"

namespace varnock {

int endAfterMeiosisStop(const MeiosisStop& stop, std::ostream& console) {
    const int status = reportMeiosisStop(stop, console, {});
    if (::isatty(STDIN_FILENO) == 1) std::getchar();
    return status;
}

void ProgressBar::show(std::string_view what, long done, long total, std::string_view note) {
    if (!enabled_ || total <= 0) return;
    const std::string counts = std::to_string(done) + "/" + std::to_string(total);
    // The line must fit the terminal: a wrapped line is not redrawn in place.
    // The bar gives way first, then the note.
    int columns = 80;
    // Standard error is asked because the bar is drawn there, even when standard output is
    // redirected. A failed call or a width of zero leaves 80.
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) columns = size.ws_col;
    const int label = std::max(18, static_cast<int>(what.size()));
    const int fixed = label + 4 + static_cast<int>(counts.size());  // the label, " [", "] " and the counts
    // One column stays free so that the cursor does not wrap. With label 18, counts "5/20" and an
    // 11-character note, 80 columns leave 42, capped to 30; 40 columns leave 2, so the note is
    // dropped and the bar gets 13.
    int width = std::min(30, columns - 1 - fixed - static_cast<int>(note.size()));
    if (width < 5) {
        note = {};
        width = std::min(30, columns - 1 - fixed);
    }
    std::string bar;
    if (width >= 5) {
        // Multiplying before dividing keeps the fraction: 30 * 5 / 20 gives 7 marks, where 5 / 20
        // first would give 0.
        bar.assign(static_cast<std::size_t>(width * std::min(done, total) / total), '#');
        bar.resize(static_cast<std::size_t>(width), ' ');
        bar = " [" + bar + "] ";
    } else {
        bar = " ";
    }
    // "\033[K" clears what a longer line before left to the right.
    std::fprintf(stderr, "\r%-18.*s%s%s%.*s\033[K", static_cast<int>(what.size()), what.data(), bar.c_str(),
                 counts.c_str(), static_cast<int>(note.size()), note.data());
    std::fflush(stderr);
    shown_ = true;
}

void ProgressBar::showWithTimeLeft(std::string_view what, long done, long total) {
    const auto now = std::chrono::steady_clock::now();
    // The clock restarts only when the label changes, so successive calls for one task must pass
    // the same text.
    if (what != timed_) {
        timed_ = what;
        started_ = now;
    }
    std::string note;
    if (done > 0 && done < total) {
        const double spent = std::chrono::duration<double>(now - started_).count();
        // Assumes the remaining items take the average time so far: 10 s for 5 of 20 is 2 s each,
        // so 30 s for the other 15.
        note = timeLeft(spent / static_cast<double>(done) * static_cast<double>(total - done));
    }
    show(what, done, total, note);
}

void ProgressBar::clear() {
    // Without a drawn bar nothing is written, which keeps escape codes out of a redirected
    // standard error.
    if (shown_) std::fprintf(stderr, "\r\033[K");
    shown_ = false;
}

TerminalObserver::TerminalObserver(bool quiet) : quiet_(quiet), bar_(!quiet && ::isatty(STDERR_FILENO)) {}

void TerminalObserver::note(std::string_view text, std::string_view) {
    bar_.clear();
    if (!quiet_) std::cerr << text << '\n';
}

void TerminalObserver::finished(double minutes) { note(elapsedTimeText(minutes), {}); }

void TerminalObserver::progress(std::string_view what, long done, long total) {
    bar_.showWithTimeLeft(what, done, total);
}

std::string timeLeft(double seconds) {
    // Rounded before the format is chosen, so 3599.6 s reads " 1h00m left" and never 60 minutes.
    const long s = static_cast<long>(seconds + 0.5);
    char text[48];
    if (s >= 3600) {
        std::snprintf(text, sizeof text, " %ldh%02ldm left", s / 3600, s / 60 % 60);
    } else {
        std::snprintf(text, sizeof text, " %ldm%02lds left", s / 60, s % 60);
    }
    return text;
}

void writeAll(int fd, std::string_view text, const std::string& name) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A signal before any byte was written is no failure; the same remainder is tried again.
        // Short writes just advance `done`.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw OutputError(name, std::strerror(errno));
        done += static_cast<std::size_t>(n);
    }
}

void writeTarget(const std::string& path, const std::string& text) {
    // Whatever reaches standard output (also as /dev/stdout) comes after the
    // run's own lines.
    std::cout.flush();
    if (path == kStandardOutput) {
        // Straight to the descriptor, for the reason of a failed write.
        writeAll(STDOUT_FILENO, text, "standard output");
        return;
    }
    OutputFile file(path);
    file.write(text);
    // Reached only if the write did not throw.
    file.commit();
}

std::function<void(const std::string&)> waitingNote(bool wait) {
    if (!wait) return {};
    return [](const std::string& situation) {
        std::cerr << "varnock: " << situation << "; waiting for it to end" << std::endl;
    };
}

void noteFinishedRenames(const ResultsLock& lock, const std::string& dir) {
    for (const std::string& warning : lock.journalWarnings()) std::cerr << "varnock: warning: " << warning << '\n';
    if (lock.finishedRenames() == 0) return;
    std::cerr << "varnock: note: a run in " << (dir.empty() || dir == "." ? "the current directory" : dir)
              << " ended while it replaced its results; the " << lock.finishedRenames()
              << (lock.finishedRenames() == 1 ? " file" : " files")
              << " it had still to rename or remove are dealt with first, so its set is whole\n";
}

std::uint32_t chooseSeed(const std::optional<long long>& given) {
    // The cast keeps the low 32 bits, so a given -1 becomes 4294967295.
    return static_cast<std::uint32_t>(given ? *given : std::time(nullptr));
}

std::string repeatableSeed(std::uint32_t seed) {
    return "seed " + std::to_string(seed) + " (repeat with --seed " + std::to_string(seed) + ")";
}

void announceSeed(std::uint32_t seed, std::string_view what, bool quiet) {
    if (!quiet) std::cerr << "varnock: " << what << repeatableSeed(seed) << '\n';
}

}  // namespace varnock

// What the command line's subcommands share at the terminal: the progress
// bar on standard error, and writing a picture or summary to a file or to
// standard output.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <functional>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "engine/errors.h"
#include "state/results_lock.h"

namespace varnock {

/// Names standard output as a --svg, --plot or --summary target.
inline constexpr const char* kStandardOutput = "-";

/// A one-line progress bar on standard error, redrawn in place; shows
/// nothing when not enabled (not a terminal, or --quiet).
class ProgressBar {
public:
    explicit ProgressBar(bool enabled) : enabled_(enabled) {}
    ~ProgressBar() { clear(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    /// `note` follows the counts (a time left).
    void show(std::string_view what, long done, long total, std::string_view note = "");
    /// Shows `done` of `total` with the time left, estimated from the time
    /// since `what` was first shown.
    void showWithTimeLeft(std::string_view what, long done, long total);
    /// Takes the bar off the line, so a message can be printed.
    void clear();

private:
    bool enabled_;
    bool shown_ = false;
    std::string timed_;  ///< what the clock below started for
    std::chrono::steady_clock::time_point started_;
};

/// What the engine reports, shown at the terminal: notes (and the compute
/// run's closing text) as lines on standard error (none with `quiet`) and progress as a bar with the time
/// left (only on a terminal, and not with `quiet`). Every subcommand shows
/// its commands through one of these.
class TerminalObserver : public Observer {
public:
    explicit TerminalObserver(bool quiet);
    void note(std::string_view text, std::string_view caption) override;
    void finished(double minutes) override;
    void progress(std::string_view what, long done, long total) override;
    /// Takes the bar off the line, so that something else can be printed.
    void clear() { bar_.clear(); }
    bool quiet() const { return quiet_; }

private:
    bool quiet_;
    ProgressBar bar_;
};

/// " 1m05s left" (or " 2h03m left") for the progress bar.
std::string timeLeft(double seconds);

/// Writes all of `text` to descriptor `fd`; throws OutputError naming `name`.
void writeAll(int fd, std::string_view text, const std::string& name);

/// Says on standard error that taking `lock` on `dir` finished putting an
/// earlier run's result set in place, when it did.
void noteFinishedRenames(const ResultsLock& lock, const std::string& dir);

/// Ends the command line after a meiosis stop: its text and "Please press
/// any key to exit..." on `console` (reportMeiosisStop), then one character
/// read from standard input when it is a terminal, where someone can press
/// the key; a pipe or file is not waited on. Returns kExitMeiosisStop.
int endAfterMeiosisStop(const MeiosisStop& stop, std::ostream& console);

/// For ResultsLock: with --wait, a note on standard error that the run waits
/// for another process's results; without it, none (the lock refuses).
std::function<void(const std::string&)> waitingNote(bool wait);

/// The seed of a run: --seed when given, else the clock's, taken once so
/// that every seeding point of the run uses it.
std::uint32_t chooseSeed(const std::optional<long long>& given);
/// How every announcement names a seed: "seed S (repeat with --seed S)".
std::string repeatableSeed(std::uint32_t seed);
/// Says on standard error "varnock: <what>seed S (repeat with --seed S)"
/// unless `quiet`, so that any run can be repeated.
void announceSeed(std::uint32_t seed, std::string_view what = "", bool quiet = false);

/// Writes a picture or summary to `path`, or to standard output for "-",
/// after everything the commands printed there.
void writeTarget(const std::string& path, const std::string& text);

}  // namespace varnock

// Safe text output: files written under a temporary name and renamed into
// place when complete, sets of files replaced together, and temporaries
// removed when a signal ends the process.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace varnock {

/// `name` inside directory `dir`: the bare name for "" and ".", so messages
/// about files of the working directory name them as before.
std::string inDirectory(const std::string& dir, std::string_view name);

/// A text file written through a buffer. What is written depends on what the
/// target is:
/// - nothing yet, or a regular file: a temporary with a name of its own beside
///   it (".NAME.XXXXXX"), renamed onto the target only by commit(). A command
///   that stops half-way never leaves a half-written file under the result's
///   name, and two processes writing the same name never share a temporary;
/// - a symbolic link: followed to the file it leads to, which is replaced
///   that way; the link stays a link;
/// - a FIFO or a character device (/dev/stdout, /dev/null, a terminal): the
///   target itself, opened for writing, since renaming over it would replace
///   the device or the FIFO with a plain file; a descriptor of the process
///   (/dev/stdout) is written through a duplicate, after what it holds;
/// - a directory, a block device or a socket: refused.
/// The temporary gets the permissions a new file gets from fopen (the umask
/// applies). It is removed when the object is destroyed uncommitted and, once
/// removeTemporariesOnSignal() has run, when a signal ends the process.
class OutputFile {
public:
    enum class Target {
        Any,       ///< any target the rules above accept
        ReadBack,  ///< read back before commit(): only a regular file, or none yet
    };
    /// Opens the temporary (or the FIFO or device); throws OutputError naming
    /// `path` when the target is refused or cannot be written.
    explicit OutputFile(std::string path, Target target = Target::Any);
    /// A file that is not wanted: its text is built as usual, then dropped;
    /// nothing is created, and close() and commit() write nothing. For runs
    /// that keep their results in memory.
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::string& buffer() { return buffer_; }
    void write(std::string_view text) { buffer_.append(text); maybeFlush(); }
    /// Writes the buffered text out when it has grown large.
    void maybeFlush() { if (buffer_.size() >= kFlushSize) flush(); }
    void flush();
    /// Writes out and closes the file: its whole text is then in
    /// writtenPath(). Throws OutputError.
    void close();
    /// close() if still open, then renames the temporary onto the target.
    /// Throws OutputError.
    void commit();
    /// Commits `files` as one: every one is closed before the first rename,
    /// so a file that cannot be written leaves all targets as they were, and
    /// the catchable signals are held back across the renames, so a signal
    /// ends the process before the first or after the last. Across the
    /// renames a journal of them (kCommitJournalFile, in the first target's
    /// directory) lists the set, for finishInterruptedCommit() after a crash.
    static void commitTogether(std::initializer_list<OutputFile*> files);
    /// Tests: `hook` runs inside commitTogether() after each rename, with the
    /// number done, while the catchable signals are held back; nullptr: none.
    static void setCommitHook(void (*hook)(std::size_t renamed));
    /// For a target written in place rather than replaced (a FIFO, a
    /// character device, an open file of the process such as /dev/stdout):
    /// a descriptor open for writing there, without truncating it. -1 for a
    /// regular file or none yet. Throws OutputError as the constructor would.
    static int openUnreplaced(const std::string& path);
    /// Refuses `path` as the constructor would (a directory in the way, a
    /// directory that cannot be written, ...) without creating or opening
    /// anything: for checking a target before a long run.
    static void check(const std::string& path, Target target = Target::Any);

    /// The target as given, as messages name it (empty for a file that is
    /// not wanted).
    const std::string& path() const { return path_; }
    /// Whether text goes anywhere: false for a file that is not wanted.
    bool writes() const { return !path_.empty(); }
    /// Where the text goes until commit(): the temporary, or the FIFO or
    /// device itself.
    const std::string& writtenPath() const { return tempPath_.empty() ? target_ : tempPath_; }

private:
    static constexpr std::size_t kFlushSize = 1 << 20;
    std::string path_;
    std::string target_;    ///< path_ with its symbolic links followed
    std::string tempPath_;  ///< empty when the target is written directly
    int signalSlot_ = -1;   ///< the temporary's entry for the signal handler
    std::FILE* file_ = nullptr;
    std::string buffer_;
    bool committed_ = false;
};

/// The journal of a set being renamed into place (OutputFile::commitTogether).
inline constexpr const char* kCommitJournalFile = ".varnock.journal";

/// Finishes the renames of a set whose process ended inside commitTogether()
/// (a crash, kill -9), from the journal in `dir`: every temporary it lists
/// that is still there is renamed onto its target, then the journal is
/// removed. Returns the number of files renamed; 0 without a journal. Run by
/// whoever takes the results lock on `dir`, before anything else is written.
std::size_t finishInterruptedCommit(const std::string& dir);

/// Makes SIGINT, SIGTERM, SIGHUP and SIGPIPE remove every OutputFile
/// temporary that exists when they arrive, then end the process as the signal
/// would have (status 128 + the signal). Destructors do not run when a signal
/// ends a process, and an interrupted run would otherwise leave temporaries of
/// tens of megabytes behind. A signal that is ignored stays ignored. For
/// main().
void removeTemporariesOnSignal();

/// A file name the handler of removeTemporariesOnSignal() removes while the
/// object lives; for temporaries made without OutputFile.
class SignalRemoval {
public:
    explicit SignalRemoval(const std::string& path);
    ~SignalRemoval();
    SignalRemoval(const SignalRemoval&) = delete;
    SignalRemoval& operator=(const SignalRemoval&) = delete;

private:
    int slot_;
};

}  // namespace varnock

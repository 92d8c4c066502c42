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

/// Six letters for a temporary's name (".NAME.XXXXXX"); different in every
/// call of a process, and between processes started at once.
std::string uniqueSuffix();
inline constexpr std::size_t kUniqueSuffixLength = 6;
/// The longest part of a target's name a temporary's name keeps, leaving
/// room for the dot and the suffix within the file system's name limit.
inline constexpr std::size_t kTemporaryNameKeeps = 200;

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
    /// Standard output itself, written through a duplicate of its descriptor
    /// after what it holds; messages name it "standard output".
    struct StandardOutput {};
    explicit OutputFile(StandardOutput);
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
    /// The temporary renamed onto target() by commit(); empty when the
    /// target is written in place.
    const std::string& temporaryPath() const { return tempPath_; }
    /// The file commit() replaces: path() with its symbolic links followed.
    const std::string& target() const { return target_; }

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

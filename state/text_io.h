// Fast, streaming text input and safe text output.
//
// The input files are large (a reference panel is ~116,000 lines of ~340
// tokens), so lines are cut out of a big read buffer and tokenised in place:
// no per-token allocation and no iostream extraction. Files are never held
// whole in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct gzFile_s;

namespace varnock {

/// Reads a file line by line. Lines exclude the line feed; a line ending in
/// "\r\n" also loses the "\r", so CRLF files read like LF files. A UTF-8
/// byte-order mark before the first line is dropped; a line holding a NUL byte
/// is refused (the file is UTF-16 or binary). A gzip or bgzip file (told by
/// its first two bytes, whatever its name) is read decompressed. Memory grows
/// with the longest line only, never with the file.
class LineReader {
public:
    /// Opens `path` for reading; throws InputError naming `displayName` when
    /// it cannot be opened or is not a regular file (a directory, a pipe, a
    /// device).
    explicit LineReader(const std::string& path, std::string displayName = {});
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    /// Next line, or false at the end of the file. The view stays valid until
    /// the next call.
    bool next(std::string_view& line);

    /// 1-based number of the line last returned.
    long lineNumber() const { return lineNumber_; }
    const std::string& name() const { return name_; }

    /// True once every byte of the file has been returned.
    bool atEnd();

    /// Throws an InputError at the current line.
    [[noreturn]] void fail(const std::string& message) const;

private:
    bool fill();
    std::size_t readCompressed(char* into, std::size_t size);

    std::FILE* file_ = nullptr;
    gzFile_s* gz_ = nullptr;  ///< set instead of file_ for a compressed file
    std::string name_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    long lineNumber_ = 0;
};

/// Splits a line into tokens separated by runs of white space.
class Tokenizer {
public:
    explicit Tokenizer(std::string_view line) : rest_(line) {}
    /// Next token, or false when none is left.
    bool next(std::string_view& token);
    /// Skips `count` tokens; false if the line ran out first.
    bool skip(int count);
    /// Stores the first character of each of the next `count` tokens in
    /// `out`; returns how many tokens there were (fewer when the line ran out).
    /// The hot loop of the panel readers.
    std::size_t firstLetters(std::size_t count, char* out);

private:
    std::string_view rest_;
};

inline bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
bool isBlankLine(std::string_view line);

/// Only an allele token's first byte is kept, so it must be a printable ASCII
/// character: the first byte of a multi-byte UTF-8 letter or a control byte
/// would silently stand for something else.
inline bool isAlleleToken(std::string_view token) {
    const auto c = token.empty() ? 0 : static_cast<unsigned char>(token.front());
    return c > 0x20 && c < 0x7f;
}

/// Index of the first byte of `letters[0, count)` that isAlleleToken would
/// refuse as a token's first byte; `count` when every one is an allele.
std::size_t firstNonAllele(const char* letters, std::size_t count);

/// Transposes a row-major block of `rows` x `columns` bytes:
/// out[c * rows + r] = in[r * columns + c].
void transposeBytes(const char* in, std::size_t rows, std::size_t columns, char* out);

/// Parses a whole token as a signed decimal 32-bit integer (an optional sign,
/// then digits). False for anything else, including overflow.
bool parseInt(std::string_view token, int& value);
/// Reads an integer typed as an option's value the way the files and the
/// dialogs read theirs: an optional sign, then decimal digits (leading zeros
/// allowed: "010" is ten), blanks around it ignored. Rewrites `text` to the
/// plain digits, so that a parser that takes a leading 0 for octal or "0x"
/// for hexadecimal sees none. Returns what is wrong ("expected a decimal
/// integer, got ..."), or an empty string when `text` is fine. The range is
/// the caller's to check.
std::string normalizeDecimal(std::string& text);
/// Refuses a first line that is data rather than the expected header: a
/// header has no integer as token `index` (0-based), a data line always has
/// its position there. Without this check the first record would be dropped
/// silently.
void requireHeader(const LineReader& reader, std::string_view line, int index);

/// Said after a refused base-pair position.
inline constexpr const char* kPositionRange = " (an integer from 0 to 2147483647)";

/// Parses a whole token as a finite real number. False for anything else.
bool parseReal(std::string_view token, double& value);

/// Shows a token in a message: quoted, shortened, non-printable bytes escaped.
std::string quoted(std::string_view token);

/// `text` with &, <, > and " written as XML entities, for SVG text and
/// attribute values.
std::string xmlEscaped(std::string_view text);

/// Appends `value` as the default stream format prints a double: six
/// significant digits in %g notation (0.5, 1, 0.833333).
void appendReal(std::string& out, double value);
void appendInt(std::string& out, long long value);
/// The shortest text that reads back as exactly `value` ("0.92", not
/// "0.92000000000000004"); "null" for NaN and infinities, which JSON cannot
/// hold. For the machine-readable outputs; the result files keep appendReal.
void appendShortestReal(std::string& out, double value);

/// `name` inside directory `dir`: the bare name for "" and ".", so messages
/// about files of the working directory name them as before.
std::string inDirectory(const std::string& dir, std::string_view name);

/// `path`, or `path` + ".gz" when there is nothing at `path` but the
/// compressed file exists: inputs may be kept gzipped. When neither exists
/// it is `path`, so the message about the missing file names the plain name.
std::string plainOrGzipped(const std::string& path);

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
///   the device or the FIFO with a plain file;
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
    /// so a file that cannot be written leaves all targets as they were.
    static void commitTogether(std::initializer_list<OutputFile*> files);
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

// Fast, streaming text input. The input files are large (a reference panel is
// ~116,000 lines of ~340 tokens), so lines are cut out of a big read buffer
// and tokenised in place: no per-token allocation and no iostream
// extraction. Files are never held whole in memory.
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

/// For a file whose first blank line ends its reading, called at that line:
/// reads the rest of the file and returns a warning naming the file, the
/// blank line and the number of lines after it that hold anything, which a
/// stray blank line would otherwise drop without a word; empty when only
/// blank lines follow.
std::string linesLeftUnread(LineReader& reader);

/// Refuses a first line that is data rather than the expected header: a
/// header has no integer as token `index` (0-based), a data line always has
/// its position there. Without this check the first record would be dropped
/// silently.
void requireHeader(const LineReader& reader, std::string_view line, int index);

/// Said after a refused base-pair position.
inline constexpr const char* kPositionRange = " (an integer from 0 to 2147483647)";

/// `path`, or `path` + ".gz" when there is nothing at `path` but the
/// compressed file exists: inputs may be kept gzipped. When neither exists
/// it is `path`, so the message about the missing file names the plain name.
std::string plainOrGzipped(const std::string& path);

}  // namespace varnock

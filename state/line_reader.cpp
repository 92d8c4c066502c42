#include "state/line_reader.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <climits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "state/errors.h"
#include "state/numbers.h"
#include "state/quoting.h"

namespace varnock {

namespace {
constexpr std::size_t kReadSize = 4 << 20;
}

LineReader::LineReader(const std::string& path, std::string displayName)
    : name_(displayName.empty() ? path : std::move(displayName)) {
    struct stat info {};
    std::size_t bufferSize = kReadSize;
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) throw InputError(name_, 0, "is a directory, expected a text file");
        // Checked before opening: opening a pipe blocks until some writer
        // comes, and a device such as /dev/zero never ends its first line.
        if (!S_ISREG(info.st_mode)) throw InputError(name_, 0, "is not a regular file, expected a text file");
        // A small file gets a small buffer; it still grows if the file does.
        bufferSize = std::clamp<std::size_t>(static_cast<std::size_t>(info.st_size) + 1, 4096, kReadSize);
    }
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) {
        throw InputError(name_, 0, std::string("cannot open: ") + std::strerror(errno));
    }
    // gzip and bgzip files start with 1f 8b; pread leaves the stream where it
    // is, so a plain file is read exactly as before.
    unsigned char magic[2] = {};
    if (::pread(::fileno(file_), magic, 2, 0) == 2 && magic[0] == 0x1f && magic[1] == 0x8b) {
        std::fclose(file_);
        file_ = nullptr;
        errno = 0;
        gz_ = ::gzopen(path.c_str(), "rb");
        if (!gz_) {
            throw InputError(name_, 0, std::string("cannot open: ") + std::strerror(errno ? errno : ENOMEM));
        }
        ::gzbuffer(gz_, 1 << 18);
        // The text is several times the compressed size.
        bufferSize = std::clamp<std::size_t>(static_cast<std::size_t>(info.st_size) * 8 + 1, 4096, kReadSize);
    }
    buffer_.resize(bufferSize);
}

LineReader::~LineReader() {
    if (file_) std::fclose(file_);
    if (gz_) ::gzclose(gz_);
}

std::size_t LineReader::readCompressed(char* into, std::size_t size) {
    const int got = ::gzread(gz_, into, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
    int code = Z_OK;
    const char* reason = ::gzerror(gz_, &code);
    if (got < 0 || (got == 0 && code != Z_OK)) {
        // Z_BUF_ERROR at the end: the file stops inside a compressed stream.
        throw InputError(name_, lineNumber_ + 1,
                         std::string("read failed: ") +
                             (code == Z_BUF_ERROR ? "the compressed file is truncated"
                              : code == Z_ERRNO   ? std::strerror(errno)
                                                  : reason) +
                             " (expected a complete gzip or bgzip file)");
    }
    return static_cast<std::size_t>(got);
}

bool LineReader::fill() {
    if (eof_) return false;
    // Keep the unread tail at the front of the buffer.
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    if (gz_) {
        const std::size_t got = readCompressed(buffer_.data() + end_, buffer_.size() - end_);
        if (got == 0) {
            eof_ = true;
            return false;
        }
        end_ += got;
        return true;
    }
    std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
    if (got == 0) {
        if (std::ferror(file_)) {
            throw InputError(name_, lineNumber_ + 1, std::string("read failed: ") + std::strerror(errno));
        }
        eof_ = true;
        return false;
    }
    end_ += got;
    return true;
}

bool LineReader::next(std::string_view& line) {
    for (;;) {
        const char* start = buffer_.data() + begin_;
        const void* nl = std::memchr(start, '\n', end_ - begin_);
        if (nl) {
            std::size_t len = static_cast<const char*>(nl) - start;
            line = std::string_view(start, len);
            begin_ += len + 1;
            break;
        }
        if (!fill()) {
            if (begin_ == end_) return false;
            // Last line without a final line feed.
            line = std::string_view(buffer_.data() + begin_, end_ - begin_);
            begin_ = end_;
            break;
        }
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++lineNumber_;
    // Editors on Windows may start a UTF-8 file with a byte-order mark; left
    // in place it would become part of the first identifier.
    if (lineNumber_ == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    if (std::memchr(line.data(), '\0', line.size())) {
        fail("contains a NUL byte, expected plain text (a UTF-16 or compressed file must be saved as plain "
             "ASCII or UTF-8 text first)");
    }
    return true;
}

bool LineReader::atEnd() {
    if (begin_ < end_) return false;
    return !fill();
}

void LineReader::fail(const std::string& message) const {
    throw InputError(name_, lineNumber_, message);
}

namespace {
struct BlankTable {
    bool blank[256] = {};
    constexpr BlankTable() {
        for (unsigned char c : {' ', '\t', '\r', '\n', '\v', '\f'}) blank[c] = true;
    }
};
constexpr BlankTable kBlanks;
}  // namespace

bool Tokenizer::next(std::string_view& token) {
    const char* p = rest_.data();
    const char* const end = p + rest_.size();
    while (p < end && kBlanks.blank[static_cast<unsigned char>(*p)]) ++p;
    if (p == end) {
        rest_ = {};
        return false;
    }
    const char* start = p;
    while (p < end && !kBlanks.blank[static_cast<unsigned char>(*p)]) ++p;
    token = std::string_view(start, static_cast<std::size_t>(p - start));
    rest_ = std::string_view(p, static_cast<std::size_t>(end - p));
    return true;
}

#if defined(__SSE2__)
namespace {
/// Bit i set when byte i of the 16 at `p` is white space (' ' or \t..\r).
inline unsigned blankBits(const char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i space = _mm_cmpeq_epi8(v, _mm_set1_epi8(' '));
    // \t..\r are 9..13: v - 9 is at most 4 exactly for them (it wraps below 9).
    const __m128i shifted = _mm_sub_epi8(v, _mm_set1_epi8(9));
    const __m128i control = _mm_cmpeq_epi8(_mm_subs_epu8(shifted, _mm_set1_epi8(4)), _mm_setzero_si128());
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(space, control)));
}
/// Set bits per byte value: baseline x86-64 has no popcount instruction, and
/// the library call would cost more than the sixteen bytes it counts for.
struct BitCountTable {
    std::uint8_t count[256] = {};
    constexpr BitCountTable() {
        for (int i = 0; i < 256; ++i) count[i] = static_cast<std::uint8_t>((i & 1) + count[i / 2]);
    }
};
constexpr BitCountTable kBitCount;
}  // namespace
#endif

bool Tokenizer::skip(int count) {
    const char* p = rest_.data();
    const char* const end = p + rest_.size();
    int remaining = count;
#if defined(__SSE2__)
    // Sixteen bytes at a time while the tokens to skip start beyond them:
    // long lines of one-letter alleles are skipped at memory speed. rest_
    // never starts inside a token, so the byte before it counts as blank.
    bool previousBlank = true;
    while (remaining > 0 && end - p >= 16) {
        const unsigned nonBlank = ~blankBits(p) & 0xffffu;
        const unsigned before = (nonBlank << 1) | (previousBlank ? 0u : 1u);
        const unsigned startBits = nonBlank & ~before & 0xffffu;
        const int starts = kBitCount.count[startBits & 0xffu] + kBitCount.count[startBits >> 8];
        if (starts >= remaining) break;
        remaining -= starts;
        previousBlank = (nonBlank & 0x8000u) == 0;
        p += 16;
    }
    // Finish a token the last block began; it is already counted.
    if (!previousBlank) {
        while (p < end && !kBlanks.blank[static_cast<unsigned char>(*p)]) ++p;
    }
#endif
    bool complete = true;
    for (int i = 0; i < remaining; ++i) {
        while (p < end && kBlanks.blank[static_cast<unsigned char>(*p)]) ++p;
        if (p == end) {
            complete = false;
            break;
        }
        while (p < end && !kBlanks.blank[static_cast<unsigned char>(*p)]) ++p;
    }
    rest_ = std::string_view(p, static_cast<std::size_t>(end - p));
    return complete;
}

std::size_t Tokenizer::firstLetters(std::size_t count, char* out) {
    const char* p = rest_.data();
    const char* const end = p + rest_.size();
    std::size_t found = 0;
#if defined(__SSE2__)
    // A panel row is nearly always one letter and one blank, over and over:
    // while 32 bytes have exactly that shape (after the blank that ends the
    // previous token), their 16 letters are the even bytes.
    if (p < end && kBlanks.blank[static_cast<unsigned char>(*p)]) {
        const __m128i evenBytes = _mm_set1_epi16(0x00ff);
        while (count - found >= 16 && end - p >= 33 && kBlanks.blank[static_cast<unsigned char>(*p)]) {
            const char* q = p + 1;
            const unsigned blanks = blankBits(q) | (blankBits(q + 16) << 16);
            if (blanks != 0xaaaaaaaau) break;
            const __m128i lo = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), evenBytes);
            const __m128i hi = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16)), evenBytes);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + found), _mm_packus_epi16(lo, hi));
            found += 16;
            p += 32;  // at the blank after the 16th letter
        }
    }
#endif
    while (found < count) {
        while (p < end && kBlanks.blank[static_cast<unsigned char>(*p)]) ++p;
        if (p == end) break;
        out[found++] = *p++;
        while (p < end && !kBlanks.blank[static_cast<unsigned char>(*p)]) ++p;
    }
    rest_ = std::string_view(p, static_cast<std::size_t>(end - p));
    return found;
}

std::size_t firstNonAllele(const char* letters, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Signed bytes: everything from 0x80 up is negative, so one "greater than
    // 0x20" and one "less than 0x7f" cover the printable ASCII range.
    for (; count - i >= 16; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(letters + i));
        const __m128i ok = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x20)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x7f)));
        if (_mm_movemask_epi8(ok) != 0xffff) break;
    }
#endif
    for (; i < count; ++i) {
        if (!isAlleleToken(std::string_view(letters + i, 1))) return i;
    }
    return count;
}

#if defined(__SSE2__)
namespace {
/// 16 x 16 bytes: row i of `in` becomes column i of `out`. Four rounds of
/// interleaving, each doubling the width of what belongs to one column: bytes
/// of 2 rows, then 16-bit pairs of 4, 32-bit quads of 8, 64-bit halves of 16.
inline void transpose16(const char* in, std::size_t inStride, char* out, std::size_t outStride) {
    __m128i r[16], a[16], b[4][4], c[2][8];
    for (int i = 0; i < 16; ++i) r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i * inStride));
    for (int k = 0; k < 8; ++k) {
        a[2 * k] = _mm_unpacklo_epi8(r[2 * k], r[2 * k + 1]);      // columns 0-7 of rows 2k, 2k+1
        a[2 * k + 1] = _mm_unpackhi_epi8(r[2 * k], r[2 * k + 1]);  // columns 8-15
    }
    for (int g = 0; g < 4; ++g) {  // rows 4g .. 4g+3, four columns per register
        b[g][0] = _mm_unpacklo_epi16(a[4 * g], a[4 * g + 2]);
        b[g][1] = _mm_unpackhi_epi16(a[4 * g], a[4 * g + 2]);
        b[g][2] = _mm_unpacklo_epi16(a[4 * g + 1], a[4 * g + 3]);
        b[g][3] = _mm_unpackhi_epi16(a[4 * g + 1], a[4 * g + 3]);
    }
    for (int h = 0; h < 2; ++h) {  // rows 8h .. 8h+7, two columns per register
        for (int q = 0; q < 4; ++q) {
            c[h][2 * q] = _mm_unpacklo_epi32(b[2 * h][q], b[2 * h + 1][q]);
            c[h][2 * q + 1] = _mm_unpackhi_epi32(b[2 * h][q], b[2 * h + 1][q]);
        }
    }
    for (int t = 0; t < 8; ++t) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (2 * t) * outStride), _mm_unpacklo_epi64(c[0][t], c[1][t]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (2 * t + 1) * outStride),
                         _mm_unpackhi_epi64(c[0][t], c[1][t]));
    }
}
}  // namespace
#endif

void transposeBytes(const char* in, std::size_t rows, std::size_t columns, char* out) {
    std::size_t fullRows = 0, fullColumns = 0;
#if defined(__SSE2__)
    fullRows = rows - rows % 16;
    fullColumns = columns - columns % 16;
    for (std::size_t r = 0; r < fullRows; r += 16) {
        for (std::size_t c = 0; c < fullColumns; c += 16) transpose16(in + r * columns + c, columns, out + c * rows + r, rows);
    }
#endif
    // The edges (and everything without SSE2) one byte at a time.
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = r < fullRows ? fullColumns : 0; c < columns; ++c) out[c * rows + r] = in[r * columns + c];
    }
}

bool isBlankLine(std::string_view line) {
    for (char c : line) {
        if (!isBlank(c)) return false;
    }
    return true;
}

std::string linesLeftUnread(LineReader& reader) {
    const long blank = reader.lineNumber();
    long unread = 0;
    std::string_view line;
    while (reader.next(line)) {
        if (!isBlankLine(line)) ++unread;
    }
    if (unread == 0) return {};
    return reader.name() + ":" + std::to_string(blank) + ": this blank line ends the file's reading; the " +
           std::to_string(unread) + (unread == 1 ? " line after it that is not blank is" : " lines after it that are not blank are") +
           " left unread (remove the blank line to read them)";
}

void requireHeader(const LineReader& reader, std::string_view line, int index) {
    Tokenizer tokens(line);
    std::string_view token;
    int value = 0;
    if (tokens.skip(index) && tokens.next(token) && parseInt(token, value)) {
        reader.fail("the first line holds data (position " + quoted(token) +
                    "), expected a header line of column names before it");
    }
}

std::string plainOrGzipped(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 || errno != ENOENT) return path;
    std::string gzipped = path + ".gz";
    return ::stat(gzipped.c_str(), &info) == 0 ? gzipped : path;
}

}  // namespace varnock

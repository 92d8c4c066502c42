#include "state/text_io.h"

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

namespace {
/// Drops one leading '+'; from_chars takes only '-', and "+-1" is no number.
bool stripPlus(std::string_view& token) {
    if (!token.empty() && token.front() == '+') {
        token.remove_prefix(1);
        if (!token.empty() && token.front() == '-') return false;
    }
    return !token.empty();
}
}  // namespace

bool parseInt(std::string_view token, int& value) {
    if (!stripPlus(token)) return false;
    int parsed = 0;
    auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), parsed);
    if (ec != std::errc() || ptr != token.data() + token.size()) return false;
    value = parsed;
    return true;
}

std::string normalizeDecimal(std::string& text) {
    std::string_view rest = text;
    while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
    while (!rest.empty() && isBlank(rest.back())) rest.remove_suffix(1);
    const bool negative = !rest.empty() && rest.front() == '-';
    if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) rest.remove_prefix(1);
    const bool digits = !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) return "expected a decimal integer, got " + quoted(text);
    while (rest.size() > 1 && rest.front() == '0') rest.remove_prefix(1);
    text = (negative && rest != "0" ? "-" : "") + std::string(rest);
    return {};
}

bool parseReal(std::string_view token, double& value) {
    if (!stripPlus(token)) return false;
    double parsed = 0;
    auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), parsed);
    if (ec != std::errc() || ptr != token.data() + token.size()) return false;
    // "nan" and "inf" parse, but have no place in a map: a crossover
    // probability computed from them is NaN.
    if (!std::isfinite(parsed)) return false;
    value = parsed;
    return true;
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

std::string quoted(std::string_view token) {
    std::string out = "'";
    std::size_t shown = 0;
    for (unsigned char c : token) {
        if (++shown > 40) {
            out += "...";
            break;
        }
        if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out + "'";
}

void appendReal(std::string& out, double value) {
    char text[64];
    int n = std::snprintf(text, sizeof text, "%g", value);
    out.append(text, static_cast<std::size_t>(n));
}

void appendInt(std::string& out, long long value) {
    char text[24];
    auto [ptr, ec] = std::to_chars(text, text + sizeof text, value);
    (void)ec;
    out.append(text, ptr);
}

void appendShortestReal(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char text[32];
    auto [ptr, ec] = std::to_chars(text, text + sizeof text, value);
    (void)ec;
    out.append(text, ptr);
}

std::string inDirectory(const std::string& dir, std::string_view name) {
    if (dir.empty() || dir == ".") return std::string(name);
    std::string path = dir;
    if (path.back() != '/') path += '/';
    return path.append(name);
}

std::string plainOrGzipped(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 || errno != ENOENT) return path;
    std::string gzipped = path + ".gz";
    return ::stat(gzipped.c_str(), &info) == 0 ? gzipped : path;
}

// ---- Temporaries a signal removes ---------------------------------------------

namespace {

/// The handler may call only async-signal-safe functions: no allocation, no
/// locks. So the names sit in fixed slots whose state is a lock-free atomic:
/// free, being filled, or holding a name to remove. Slots are taken round
/// the ring, so a slot just freed is not refilled while a handler on another
/// thread might still be reading its name.
constexpr int kSignalSlots = 64;
enum SlotState : int { kSlotFree, kSlotFilling, kSlotLive };
struct SignalSlot {
    std::atomic<int> state{kSlotFree};
    char path[PATH_MAX];
};
SignalSlot signalSlots[kSignalSlots];
std::atomic<unsigned> nextSignalSlot{0};
static_assert(std::atomic<int>::is_always_lock_free);

/// Takes a slot for `path`, made absolute so that it names the same file
/// whatever the working directory is when the signal comes. -1 when the name
/// is too long or every slot is taken: the file is then only removed by its
/// owner.
int registerForSignal(const std::string& path) {
    std::string absolute = path;
    if (path.empty() || path.front() != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd)) absolute = std::string(cwd) + "/" + path;
    }
    if (absolute.size() >= PATH_MAX) return -1;
    const unsigned first = nextSignalSlot.fetch_add(1);
    for (unsigned k = 0; k < kSignalSlots; ++k) {
        const int index = static_cast<int>((first + k) % kSignalSlots);
        SignalSlot& slot = signalSlots[index];
        int expected = kSlotFree;
        if (!slot.state.compare_exchange_strong(expected, kSlotFilling)) continue;
        std::memcpy(slot.path, absolute.c_str(), absolute.size() + 1);
        slot.state.store(kSlotLive);
        return index;
    }
    return -1;
}

void unregisterForSignal(int index) {
    if (index >= 0) signalSlots[index].state.store(kSlotFree);
}

extern "C" void removeTemporariesAndDie(int signal) {
    for (SignalSlot& slot : signalSlots) {
        if (slot.state.load() == kSlotLive) ::unlink(slot.path);
    }
    // The default action, now that nothing is left behind: the process ends
    // by this signal, so its parent sees 128 + signal as the status.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

void removeTemporariesOnSignal() {
    struct sigaction action {};
    action.sa_handler = removeTemporariesAndDie;
    ::sigemptyset(&action.sa_mask);
    // SIGPIPE too: a reader that goes away (| head) ends the process by it.
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
    for (int signal : signals) ::sigaddset(&action.sa_mask, signal);
    for (int signal : signals) {
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

SignalRemoval::SignalRemoval(const std::string& path) : slot_(registerForSignal(path)) {}
SignalRemoval::~SignalRemoval() { unregisterForSignal(slot_); }

// ---- OutputFile ------------------------------------------------------------------

namespace {

/// The directory part of `path` with its slash ("" for a bare name).
std::string directoryPart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

/// True for a link the kernel keeps in /proc for an open file (/dev/stdout
/// leads to /proc/self/fd/1): its text is no path ("pipe:[123]", or the name
/// of a file the shell opened), and the open file behind it is the target.
bool isProcessFileLink(const std::string& link) {
    const std::string directory = directoryPart(link);
    char real[PATH_MAX];
    return ::realpath(directory.empty() ? "." : directory.c_str(), real) &&
           std::string_view(real).substr(0, 6) == "/proc/";
}

enum class Way {
    Replace,  ///< a temporary renamed onto the target
    Direct,   ///< the FIFO or device itself
    Append,   ///< an open file of this process (/dev/stdout): after what it holds
};

/// How `path` is written, with its symbolic links followed into `target`;
/// an OutputError says why it cannot be.
Way wayToWrite(const std::string& path, OutputFile::Target rule, std::string& target) {
    target = path;
    bool processFile = false;
    for (int hops = 0;; ++hops) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
        if (isProcessFileLink(target)) {
            processFile = true;
            break;
        }
        if (hops == 40) throw OutputError(path, std::strerror(ELOOP));
        char link[PATH_MAX];
        const ssize_t length = ::readlink(target.c_str(), link, sizeof link);
        if (length < 0) throw OutputError(path, std::strerror(errno));
        if (static_cast<std::size_t>(length) == sizeof link) throw OutputError(path, std::strerror(ENAMETOOLONG));
        const std::string next(link, static_cast<std::size_t>(length));
        // A relative link is read from the directory that holds it.
        target = !next.empty() && next.front() == '/' ? next : directoryPart(target) + next;
    }
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) {
        // No file yet: a new one is made (the directory's faults show then).
        if (errno == ENOENT && !processFile) return Way::Replace;
        throw OutputError(path, std::strerror(errno));
    }
    if (S_ISDIR(info.st_mode)) throw OutputError(path, "a directory of that name is in the way");
    const char* kind = S_ISFIFO(info.st_mode)  ? "FIFO"
                       : S_ISCHR(info.st_mode) ? "character device"
                       : S_ISREG(info.st_mode) ? (processFile ? "file open in this process" : nullptr)
                       : S_ISBLK(info.st_mode) ? "block device"
                                               : "socket";
    if (!kind) return Way::Replace;
    if (S_ISBLK(info.st_mode) || S_ISSOCK(info.st_mode)) {
        throw OutputError(path,
                          std::string("it is a ") + kind + ", expected a regular file, a FIFO or a character device");
    }
    if (rule == OutputFile::Target::ReadBack) {
        throw OutputError(path, std::string("it is a ") + kind +
                                    ", but the run reads this file back, so it must be a regular file (or not "
                                    "exist yet)");
    }
    return processFile ? Way::Append : Way::Direct;
}

/// Six letters for a temporary's name; different in every call of a process,
/// and between processes started at once.
std::string uniqueSuffix() {
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t x = (static_cast<std::uint64_t>(::getpid()) << 32) ^ counter.fetch_add(1) ^
                      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // splitmix64: every input bit moves every output letter.
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    x ^= x >> 31;
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix(6, ' ');
    for (char& c : suffix) {
        c = kLetters[x % 62];
        x /= 62;
    }
    return suffix;
}

}  // namespace

OutputFile::OutputFile(std::string path, Target rule) : path_(std::move(path)) {
    int fd = -1;
    const Way way = wayToWrite(path_, rule, target_);
    if (way != Way::Replace) {
        // Never O_CREAT or O_TRUNC here: what was looked at is a FIFO, a
        // device or an open file, and it is written as it is. An open file
        // (standard output sent to a file) gets the text after what it
        // holds, as the shell's descriptor would.
        fd = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (way == Way::Append ? O_APPEND : 0));
        if (fd < 0) throw OutputError(path_, std::strerror(errno));
        struct stat info {};
        if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) || (way == Way::Direct && S_ISREG(info.st_mode))) {
            ::close(fd);
            throw OutputError(path_, "the file was replaced while it was opened");
        }
    } else {
        std::string name = target_.substr(directoryPart(target_).size());
        name.resize(std::min<std::size_t>(name.size(), 200));  // room for the suffix within NAME_MAX
        for (int attempt = 0; fd < 0; ++attempt) {
            tempPath_ = directoryPart(target_) + "." + name + "." + uniqueSuffix();
            // Registered before it exists, so no signal finds it unlisted.
            signalSlot_ = registerForSignal(tempPath_);
            // Mode 0666 as fopen uses: the umask (and a default ACL) apply.
            fd = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) break;
            const int error = errno;
            unregisterForSignal(signalSlot_);
            signalSlot_ = -1;
            if (error != EEXIST || attempt == 100) {
                tempPath_.clear();
                throw OutputError(path_, std::strerror(error));
            }
        }
    }
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        const int error = errno;
        ::close(fd);
        if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
        unregisterForSignal(signalSlot_);
        throw OutputError(path_, std::strerror(error));
    }
    buffer_.reserve(kFlushSize + 4096);
}

OutputFile::~OutputFile() {
    if (file_) std::fclose(file_);
    if (!committed_ && !tempPath_.empty()) ::unlink(tempPath_.c_str());
    unregisterForSignal(signalSlot_);
}

void OutputFile::flush() {
    if (buffer_.empty()) return;
    if (!writes()) {
        buffer_.clear();
        return;
    }
    VARNOCK_CHECK(file_ != nullptr);
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
        throw OutputError(path_, std::strerror(errno));
    }
    buffer_.clear();
}

void OutputFile::close() {
    if (!file_) return;
    flush();
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fflush(file) != 0 || std::ferror(file)) {
        int saved = errno;
        std::fclose(file);
        throw OutputError(path_, std::strerror(saved));
    }
    if (std::fclose(file) != 0) throw OutputError(path_, std::strerror(errno));
}

void OutputFile::commit() {
    close();
    if (!tempPath_.empty() && std::rename(tempPath_.c_str(), target_.c_str()) != 0) {
        throw OutputError(path_, std::strerror(errno));
    }
    committed_ = true;
    unregisterForSignal(signalSlot_);
    signalSlot_ = -1;
}

void OutputFile::commitTogether(std::initializer_list<OutputFile*> files) {
    for (OutputFile* file : files) file->close();
    // A rename fails only on what stands in the target's place; look before
    // the first one, so that nothing is replaced unless everything can be.
    for (OutputFile* file : files) {
        struct stat info {};
        if (!file->tempPath_.empty() && ::stat(file->target_.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            throw OutputError(file->path_, "a directory of that name is in the way");
        }
    }
    for (OutputFile* file : files) file->commit();
}

void OutputFile::check(const std::string& path, Target rule) {
    std::string target;
    const Way way = wayToWrite(path, rule, target);
    const std::string where = way == Way::Replace ? directoryPart(target) : target;
    const int mode = way == Way::Replace ? W_OK | X_OK : W_OK;
    if (::access(where.empty() ? "." : where.c_str(), mode) != 0) throw OutputError(path, std::strerror(errno));
}

std::string xmlEscaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace varnock

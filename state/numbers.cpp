/*
 * Converts between text and numbers with std::from_chars, std::to_chars and snprintf. The parsers
 * accept a token only when all of it was used, and answer with a bool instead of throwing. The
 * writers either return a new string or append to the caller's, which lets a line be built up
 * piece by piece.
 */
#include "state/numbers.h"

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
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <climits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "state/errors.h"
#include "state/line_reader.h"
#include "state/numbers.h"
#include "state/quoting.h"

namespace varnock {

namespace {
/// Drops one leading '+'; from_chars takes only '-', and "+-1" is no number.
bool stripPlus(std::string_view& token) {
    // "+5" becomes "5"; "+" alone and "+-1" are refused here, and the second sign of "++5" is left
    // for from_chars to refuse.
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
    // from_chars stops quietly at the first character it cannot use, so "12a" is caught by the
    // pointer and 2147483648 by the error code. `value` keeps its old content in both cases.
    if (ec != std::errc() || ptr != token.data() + token.size()) return false;
    value = parsed;
    return true;
}

bool parseWhole(std::string_view token, long long& value) {
    if (token.empty()) return false;
    // Parses straight into `value`, so "12x" returns false but has already stored 12: callers must
    // go by the result.
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    return error == std::errc() && end == token.data() + token.size();
}

std::string fixedText(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

std::string generalText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

std::string normalizeDecimal(std::string& text) {
    std::string_view rest = text;
    while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
    while (!rest.empty() && isBlank(rest.back())) rest.remove_suffix(1);
    const bool negative = !rest.empty() && rest.front() == '-';
    if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) rest.remove_prefix(1);
    // Digits of any length pass, since no number is computed here.
    const bool digits = !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
    // `text` is left as typed on failure.
    if (!digits) return "expected a decimal integer, got " + quoted(text);
    while (rest.size() > 1 && rest.front() == '0') rest.remove_prefix(1);
    // "-007" becomes "-7", and "-0" and "+000" both become "0". `rest` still points into `text`,
    // so the new string is built in full before it is assigned.
    text = (negative && rest != "0" ? "-" : "") + std::string(rest);
    return {};
}

bool parseReal(std::string_view token, double& value) {
    if (!stripPlus(token)) return false;
    double parsed = 0;
    // Unlike strtod, from_chars ignores the locale, so the decimal point is a '.' everywhere.
    auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), parsed);
    if (ec != std::errc() || ptr != token.data() + token.size()) return false;
    // "nan" and "inf" parse, but have no place in a map: a crossover
    // probability computed from them is NaN.
    if (!std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

void appendReal(std::string& out, double value) {
    char text[64];
    int n = std::snprintf(text, sizeof text, "%g", value);
    out.append(text, static_cast<std::size_t>(n));
}

void appendInt(std::string& out, long long value) {
    // Room for the longest value, -9223372036854775808, with its 20 characters. to_chars writes no
    // terminating zero, hence the append up to ptr.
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
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308.
    char text[32];
    auto [ptr, ec] = std::to_chars(text, text + sizeof text, value);
    (void)ec;
    out.append(text, ptr);
}

}  // namespace varnock

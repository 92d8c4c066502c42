/*
 * Turns arbitrary bytes into text that can be shown inside other text, along two independent
 * paths. One works byte by byte, so even valid UTF-8 outside ASCII comes out as hex escapes; the
 * other walks whole characters, with utf8CharLength deciding how far each step goes. No state is
 * kept between calls.
 */
#include "state/quoting.h"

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

std::string quoted(std::string_view token) {
    std::string out = "'";
    std::size_t shown = 0;
    for (unsigned char c : token) {
        // Counts input bytes, not output: 40 bytes pass whole, a 41st becomes the dots.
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

std::size_t utf8CharLength(std::string_view text) {
    if (text.empty()) return 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;  // the second byte's range
    // 0xc0 and 0xc1 could only start overlong forms, so they fall through to the final 0.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;   // overlong
        if (lead == 0xed) high = 0x9f;  // surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;   // overlong
        if (lead == 0xf4) high = 0x8f;  // past U+10FFFF
    } else {
        return 0;
    }
    // The size test must come first: it keeps byte(1) and the loop below inside the text. ED A0 80
    // fails here, as A0 is above 9F.
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
    }
    return length;
}

std::string xmlEscaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const std::size_t length = utf8CharLength(text.substr(i));
        if (length == 0 || (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')) {
            out += kReplacementCharacter;
            // Steps one byte only, so decoding resumes at the very next byte: a cut-short E2 82
            // gives two replacement characters.
            ++i;
            continue;
        }
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

}  // namespace varnock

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

/*
 * Folds the files into one 64-bit state, eight bytes at a time, and prints it as hex. The state
 * runs on from file to file, which makes the order of the paths count.
 */
#include "state/fingerprint.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace varnock {

namespace {

constexpr std::uint64_t kMultiplier = 0x9e3779b97f4a7c15ULL;

// The multiplication carries differences upwards only; the shift brings high bits back down.
std::uint64_t mixIn(std::uint64_t h, std::uint64_t word) {
    h ^= word;
    h *= kMultiplier;
    return h ^ (h >> 29);
}

}  // namespace

std::string contentFingerprint(const std::vector<std::string>& paths) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    // The size must stay a multiple of 8, or words would straddle blocks.
    std::vector<unsigned char> block(1 << 20);
    for (const std::string& path : paths) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) {
            h = mixIn(h, 0xabad1deaULL);  // absent
            continue;
        }
        std::uint64_t length = 0;
        for (std::size_t n; (n = std::fread(block.data(), 1, block.size(), file)) > 0;) {
            length += n;
            std::size_t at = 0;
            for (; at + 8 <= n; at += 8) {
                std::uint64_t word = 0;
                std::memcpy(&word, block.data() + at, 8);
                h = mixIn(h, word);
            }
            // A block's tail: only the last block of a file can end off a
            // word boundary, as blocks are whole words long.
            std::uint64_t tail = 0;
            std::memcpy(&tail, block.data() + at, n - at);
            if (n > at) h = mixIn(h, tail);
        }
        std::fclose(file);
        // Tails are padded with zeros, so "abc" and "abc\0" give the same word; their lengths, 3
        // and 4, tell them apart.
        h = mixIn(h, length);
    }
    h = mixIn(h, paths.size());
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

}  // namespace varnock

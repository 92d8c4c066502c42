// The line reader's helpers: the tokenizer's block-wise paths, the byte
// transpose and the allele scan, each against the plain definition.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "state/line_reader.h"
#include "state/random.h"

namespace varnock {
namespace {

/// Splits on the same white space as the tokenizer, the obvious way.
std::vector<std::string> splitTokens(const std::string& line) {
    std::vector<std::string> tokens;
    std::string token;
    for (char c : line) {
        if (isBlank(c)) {
            if (!token.empty()) tokens.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    if (!token.empty()) tokens.push_back(token);
    return tokens;
}

/// The tokenizer's block-wise paths (skipping many tokens, taking the first
/// letters of a long row) against a plain split, on generated lines: long
/// runs of one-letter tokens broken by longer tokens, doubled blanks, tabs,
/// carriage returns, bytes above 0x7f, and ends at every offset of a block.
TEST(LineReader, TokenizerBlocksMatchAPlainSplit) {
    Random random;
    random.seed(99);
    auto below = [&](int n) { return random.next() % n; };
    const char* blanks[] = {" ", " ", " ", "\t", "  ", "\r", " \v "};
    const char* tokens[] = {"A", "C", "G", "T", "A", "G", "rs12", "\xc3\xa9", "-", "AG", "0"};
    for (int trial = 0; trial < 3000; ++trial) {
        std::string line = below(3) == 0 ? " " : "";
        const int count = below(120);
        const bool regular = below(2) == 0;  // mostly one letter and one blank
        for (int t = 0; t < count; ++t) {
            if (t > 0) line += regular && below(40) ? " " : blanks[below(7)];
            line += regular && below(40) ? tokens[below(6)] : tokens[below(11)];
        }
        if (below(3) == 0) line += blanks[below(7)];
        const auto expected = splitTokens(line);
        SCOPED_TRACE("line '" + line + "'");

        const int skipped = below(count + 3);
        Tokenizer skipper(line);
        EXPECT_EQ(skipper.skip(skipped), skipped <= static_cast<int>(expected.size()));
        std::string_view next;
        if (skipped < static_cast<int>(expected.size())) {
            ASSERT_TRUE(skipper.next(next));
            EXPECT_EQ(next, expected[static_cast<std::size_t>(skipped)]);
        } else {
            EXPECT_FALSE(skipper.next(next));
        }

        // As the panel readers do: the row's identifier first, then letters.
        Tokenizer reader(line);
        const std::size_t first = reader.next(next) ? 1 : 0;
        const std::size_t wanted = static_cast<std::size_t>(below(count + 3));
        std::vector<char> letters(wanted + 16, '?');
        const std::size_t found = reader.firstLetters(wanted, letters.data());
        ASSERT_EQ(found, std::min(wanted, expected.size() - first));
        for (std::size_t i = 0; i < found; ++i) EXPECT_EQ(letters[i], expected[first + i][0]) << i;
        if (first + found < expected.size()) {
            ASSERT_TRUE(reader.next(next));
            EXPECT_EQ(next, expected[first + found]);
        }
    }
}

TEST(LineReader, TransposeBytesMatchesTheDefinition) {
    for (std::size_t rows : {0u, 1u, 15u, 16u, 17u, 48u, 50u}) {
        for (std::size_t columns : {0u, 1u, 16u, 31u, 33u, 64u}) {
            std::vector<char> in(rows * columns), out(rows * columns, 0);
            for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<char>(i * 7 + i / 5);
            transposeBytes(in.data(), rows, columns, out.data());
            for (std::size_t r = 0; r < rows; ++r) {
                for (std::size_t c = 0; c < columns; ++c) {
                    ASSERT_EQ(out[c * rows + r], in[r * columns + c]) << rows << "x" << columns << " at " << r << "," << c;
                }
            }
        }
    }
}

TEST(LineReader, FirstNonAlleleFindsTheFirstRefusedByte) {
    for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 40u}) {
        for (std::size_t bad = 0; bad <= length; ++bad) {
            for (char refused : {' ', '\x7f', '\x80', '\xff', '\0'}) {
                std::string letters(length, 'A');
                if (bad < length) letters[bad] = refused;
                EXPECT_EQ(firstNonAllele(letters.data(), length), bad) << length << " " << bad;
            }
        }
    }
}

}  // namespace
}  // namespace varnock

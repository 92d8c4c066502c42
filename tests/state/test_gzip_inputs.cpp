// Inputs kept gzipped: the line reader decompresses gzip and bgzip files
// (told by their first bytes) line for line as it reads plain ones, refuses a
// damaged one naming it, and the commands find NAME.gz when NAME is absent.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/engine.h"
#include "state/errors.h"
#include "state/text_io.h"
#include "tests/testlib.h"

namespace varnock {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

/// Writes `parts` as one gzip member each: a single part is a gzip file,
/// several are a bgzip-like multi-member file.
void writeGzip(const std::string& path, const std::vector<std::string>& parts) {
    // Gzip members laid end to end are themselves a valid gzip file, so appending is all a
    // multi-member file needs.
    std::string bytes;
    for (const std::string& part : parts) {
        z_stream z{};
        // 15 is the largest window, and adding 16 makes zlib write a gzip header and trailer
        // instead of its own.
        ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
        // The whole part is compressed by one deflate call, so the output must fit at once; with
        // too little room deflate would not return Z_STREAM_END.
        std::string out(deflateBound(&z, part.size()) + 64, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.data()));
        z.avail_in = static_cast<uInt>(part.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        // Drops the unused tail of the buffer, which would otherwise leave zero bytes between
        // members.
        out.resize(z.total_out);
        deflateEnd(&z);
        bytes += out;
    }
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // caller reads it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Copies each line out of the reader's view before asking for the next. An InputError from the
// reader passes through to the caller, which the tests of damaged files rely on.
std::vector<std::string> readAll(const std::string& path) {
    LineReader reader(path);
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.next(line)) lines.emplace_back(line);
    return lines;
}

TEST(GzipLines, CompressedFilesReadLikeTheirText) {
    TempDir dir;
    std::string text = "\xEF\xBB\xBFheader a b\r\nrs1 100 A G\n\nrs2 200 C T";  // BOM, CRLF, no final LF
    std::string longLine(300000, 'x');  // longer than the compressed file: the buffer must grow
    text += "\n" + longLine + "\nlast\n";
    dir.write("plain.txt", text);
    const auto expected = readAll("plain.txt");
    // Header, rs1, the empty line, rs2, the long line and last: an empty line counts, and the
    // final LF starts no seventh.
    ASSERT_EQ(expected.size(), 6u);
    EXPECT_EQ(expected[0], "header a b");
    writeGzip("one.gz", {text});
    // Both cuts fall inside a line. The first 17 bytes are the BOM (3), the header with CRLF (12)
    // and the "rs" of rs1; the second member ends within the long line, which spans offsets 40 to
    // 300039. A reader must therefore join text across members.
    writeGzip("members.gz", {text.substr(0, 17), text.substr(17, 40000), text.substr(40017)});
    writeGzip("no-suffix", {text});  // told by content, not by name
    for (const char* name : {"one.gz", "members.gz", "no-suffix"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(readAll(name), expected);
    }
}

TEST(GzipLines, DamagedFilesAreRefusedNamingThem) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "rs" + std::to_string(i) + " " + std::to_string(i * 37) + " A G\n";
    writeGzip("whole.gz", {text});
    const std::string bytes = dir.read("whole.gz");
    // Half the file keeps the gzip header, so it is still recognised, but loses the end of the
    // data and the trailer.
    dir.write("truncated.gz", bytes.substr(0, bytes.size() / 2));
    std::string corrupt = bytes;
    // Starts past the 10-byte gzip header, so the file is still taken for gzip and the failure
    // comes from decompressing it. XOR with a nonzero value changes every byte it touches.
    for (std::size_t i = 20; i < 60; ++i) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5a);
    dir.write("corrupt.gz", corrupt);
    for (const char* name : {"truncated.gz", "corrupt.gz"}) {
        SCOPED_TRACE(name);
        try {
            readAll(name);
            // Reached only if readAll returns without throwing.
            ADD_FAILURE() << "read to the end";
        } catch (const InputError& e) {
            EXPECT_EQ(e.file(), name);
            EXPECT_NE(std::string(e.what()).find("read failed: "), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("(expected a complete gzip or bgzip file)"), std::string::npos)
                << e.what();
        }
    }
    // The loop above already requires this file to throw; here only the wording specific to
    // truncation is checked.
    try {
        readAll("truncated.gz");
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("the compressed file is truncated"), std::string::npos) << e.what();
    }
}

TEST(GzipLines, PlainNameFirstThenTheGzippedOne) {
    TempDir dir;
    dir.write("both", "plain");
    // Empty files are enough, as the choice is expected to follow from which names exist.
    dir.write("both.gz", "");
    dir.write("only.gz", "");
    EXPECT_EQ(plainOrGzipped("both"), "both");
    EXPECT_EQ(plainOrGzipped("only"), "only.gz");
    EXPECT_EQ(plainOrGzipped("neither"), "neither");  // the message names what was looked for
}

/// The golden inputs in data/, every one of them gzipped (NAME.gz only).
void writeGzippedGoldenData(const TempDir& dir, const std::string& into) {
    // The plain copies stay in this directory of their own, so the target holds no plain file a
    // run could pick up instead.
    TempDir scratch;
    test::copyGoldenData(scratch);
    fs::create_directory(dir.path() + "/" + into);
    for (const auto& entry : fs::directory_iterator(scratch.path())) {
        writeGzip(dir.path() + "/" + into + "/" + entry.path().filename().string() + ".gz",
                  {scratch.read(entry.path().filename().string())});
    }
}

class NoObserver : public Observer {};

std::map<std::string, std::string> runCompute(const std::string& dataDir, const std::string& outDir) {
    fs::create_directory(outDir);
    RunOptions options;
    options.dataDir = dataDir;
    options.outDir = outDir;
    AnalysisState state;
    std::ostringstream console;
    state.console = &console;
    // Both runs must draw the same random numbers, or their output files could not be compared.
    state.random.setFixedSeed(9u);
    NoObserver observer;
    startUp(state, options, observer);
    state.computeParameters.diseasePosition = 1200;
    compute(state, options, observer);
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(outDir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // Keyed by bare file name, so that runs with different output directories can be matched.
        files[entry.path().filename().string()] = text.str();
    }
    return files;
}

TEST(GzipInputs, ARunOnGzippedInputsWritesWhatThePlainOnesGive) {
    TempDir dir;
    writeGzippedGoldenData(dir, "gz");
    {
        // The inner scope removes the scratch directory once its files are copied, before either
        // run starts.
        TempDir scratch;
        test::copyGoldenData(scratch);
        fs::create_directory(dir.path() + "/plain");
        for (const auto& entry : fs::directory_iterator(scratch.path())) {
            fs::copy_file(entry.path(), dir.path() + "/plain/" + entry.path().filename().string());
        }
    }
    const auto plain = runCompute(dir.path() + "/plain", dir.path() + "/out-plain");
    const auto gzipped = runCompute(dir.path() + "/gz", dir.path() + "/out-gz");
    // test_of_meiosis.txt, genotype.txt, linked_region_10f.txt and the run's three BED files
    ASSERT_EQ(plain.size(), 6u);
    for (const auto& [name, text] : plain) {
        SCOPED_TRACE(name);
        // Stops the test with the file's name in the trace, where at() below would throw for a
        // missing key.
        ASSERT_TRUE(gzipped.count(name));
        if (name == "linked_region_10f.txt") {
            // All but the elapsed-time line.
            EXPECT_EQ(gzipped.at(name).substr(0, gzipped.at(name).rfind("the times is")),
                      text.substr(0, text.rfind("the times is")));
        } else {
            EXPECT_EQ(gzipped.at(name), text);
        }
    }
}

TEST(GzipInputs, MessagesNameTheGzippedFile) {
    TempDir dir;
    writeGzippedGoldenData(dir, "gz");
    std::string pedigree = "f0 0 0 1 1\nf1 0 0 2 one\n";
    // Replaces the good pedigree written above; the other inputs stay valid.
    writeGzip(dir.path() + "/gz/pedigree.ped.gz", {pedigree});
    RunOptions options;
    options.dataDir = dir.path() + "/gz";
    AnalysisState state;
    NoObserver observer;
    try {
        startUp(state, options, observer);
        ADD_FAILURE() << "a bad pedigree was accepted";
    } catch (const InputError& e) {
        // The options give only the directory, so the .gz in the message must come from the file
        // actually opened.
        EXPECT_EQ(e.file(), dir.path() + "/gz/pedigree.ped.gz");
        EXPECT_EQ(e.line(), 2);
    }
}

}  // namespace
}  // namespace varnock

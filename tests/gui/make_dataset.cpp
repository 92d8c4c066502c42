// varnock-test-dataset DIR SNPS [--related]: writes the tests' small dataset
// (50-member pedigree, SNPS-SNP panel, map, children, reference panel) into
// DIR. With --related the reference panel holds every panel individual twice,
// under a second name, so the founders' relatives are in it after the
// founders themselves are taken out, and detection has shared stretches to
// find.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/testlib.h"

namespace {

constexpr const char* kReference = "hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased";

/// Repeats every column after the first two (rsID, position), renaming the
/// copies' header names with a "_r" suffix.
std::string withRelatives(const std::string& panel) {
    std::istringstream in(panel);
    std::ostringstream out;
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string rs, pos, column, originals, copies;
        fields >> rs >> pos;
        while (fields >> column) {
            originals += ' ' + column;
            copies += ' ' + (header ? column + "_r" : column);
        }
        out << rs << ' ' << pos << originals << copies << '\n';
        header = false;
    }
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: varnock-test-dataset DIR SNPS [--related]\n");
        return 2;
    }
    const std::filesystem::path target = std::filesystem::absolute(argv[1]);
    const int snps = std::atoi(argv[2]);
    const bool related = argc > 3 && std::string(argv[3]) == "--related";
    std::filesystem::create_directories(target);
    varnock::test::TempDir scratch;
    varnock::test::writeDataset(scratch, snps);
    if (related) scratch.write(kReference, withRelatives(scratch.read(kReference)));
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
        std::filesystem::copy_file(entry.path(), target / entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    return 0;
}

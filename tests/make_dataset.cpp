// varnock-test-dataset DIR SNPS [--related | --golden]: writes the tests'
// small dataset (50-member pedigree, SNPS-SNP panel, map, children, reference
// panel) into DIR. With --related the reference panel holds every panel
// individual twice, under a second name, so the founders' relatives are in it
// after the founders themselves are taken out, and detection has shared
// stretches to find. With --golden it is the golden dataset, every SNP
// repeated to make SNPS (a multiple of its 2400).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/testlib.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: varnock-test-dataset DIR SNPS [--related | --golden]\n");
        return 2;
    }
    const std::filesystem::path target = std::filesystem::absolute(argv[1]);
    const int snps = std::atoi(argv[2]);
    const std::string mode = argc > 3 ? argv[3] : "";
    std::filesystem::create_directories(target);
    varnock::test::TempDir scratch;
    if (mode == "--golden") {
        if (snps < 2400 || snps % 2400 != 0) {
            std::fprintf(stderr, "varnock-test-dataset: --golden needs SNPS a multiple of 2400\n");
            return 2;
        }
        varnock::test::writeStretchedGoldenData(scratch, snps / 2400);
    } else if (mode == "--related") {
        varnock::test::writeRelatedDataset(scratch, snps);
    } else {
        varnock::test::writeDataset(scratch, snps);
    }
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
        std::filesystem::copy_file(entry.path(), target / entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    return 0;
}

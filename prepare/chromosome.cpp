/*
 * Matches chromosome names with or without their "chr" prefix, and finds a chromosome's file by
 * trying each spelling against the file system.
 */
#include "prepare/chromosome.h"

#include <filesystem>

namespace varnock::prepare {

std::string_view chromosomeKey(std::string_view name) {
    // Needs more than three characters, so a name that is just "chr" stays whole instead of
    // becoming empty.
    if (name.size() > 3 && (name[0] == 'c' || name[0] == 'C') && (name[1] == 'h' || name[1] == 'H') &&
        (name[2] == 'r' || name[2] == 'R')) {
        name.remove_prefix(3);
    }
    return name;
}

bool sameChromosome(std::string_view a, std::string_view b) { return chromosomeKey(a) == chromosomeKey(b); }

std::string chromosomeFile(const std::string& pattern, const std::string& chromosome) {
    const auto at = pattern.find("{chrom}");
    if (at == std::string::npos) return pattern;
    const std::string bare(chromosomeKey(chromosome));
    std::string first;
    for (const std::string& name : {chromosome, bare, "chr" + bare}) {
        std::string path = pattern;
        // 7 is the length of "{chrom}"; only its first occurrence is replaced.
        path.replace(at, 7, name);
        if (first.empty()) first = path;
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) return path;
    }
    return first;  // its reading says it cannot be opened
}

}  // namespace varnock::prepare

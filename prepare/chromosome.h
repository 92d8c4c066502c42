// Chromosome names and small shared pieces of the converters.
#pragma once

#include <string>
#include <string_view>

namespace varnock::prepare {

/// The chromosome name without a leading "chr" (any case), so "chr20",
/// "Chr20" and "20" name the same chromosome, as reference builds disagree on
/// the prefix.
std::string_view chromosomeKey(std::string_view name);
bool sameChromosome(std::string_view a, std::string_view b);

/// The file of one chromosome: `pattern` with {chrom} replaced by the name
/// as given, or, when no such file exists, by the name with "chr" taken
/// away or added; a pattern without {chrom} is one file for all.
std::string chromosomeFile(const std::string& pattern, const std::string& chromosome);

}  // namespace varnock::prepare

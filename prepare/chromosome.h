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

}  // namespace varnock::prepare

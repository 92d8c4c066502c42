#include <stdexcept>

#include "pipeline/pipeline.h"

namespace varnock {

std::vector<int> computeSharedAlleleCodes(const std::vector<GenotypeRecord>& individuals, std::size_t snpCount) {
    for (const auto& record : individuals) {
        if (record.status == 0 && record.genotypes.size() < snpCount) {
            throw std::out_of_range("affected individual " + record.id + " has " +
                                    std::to_string(record.genotypes.size()) + " genotypes, expected " +
                                    std::to_string(snpCount));
        }
    }
    std::vector<int> codes(snpCount, 0);
    for (std::size_t i = 0; i < snpCount; ++i) {
        // The zero character marks an allele not yet seen.
        signed char lo = 0, hi = 0;
        bool homLo = false, homHi = false;
        int& code = codes[i];
        for (const auto& record : individuals) {
            if (record.status != 0) continue;
            const signed char x = alleleRank(record.genotypes[i].first);
            const signed char y = alleleRank(record.genotypes[i].second);
            if (x == y) {
                if (lo == 0 && hi == 0) {
                    lo = x;
                    homLo = true;
                } else if (hi == 0) {
                    if (x != lo) {
                        code = -1;
                        break;
                    }
                } else if (x == lo) {
                    if (homHi) {
                        code = -1;
                        break;
                    }
                    homLo = true;
                    code = 1;
                } else {
                    if (homLo) {
                        code = -1;
                        break;
                    }
                    homHi = true;
                    code = 2;
                }
            } else if (lo == 0 && hi == 0) {
                lo = x < y ? x : y;
                hi = x < y ? y : x;
            } else if (hi == 0) {
                // One homozygous allele seen so far; only the first letter is
                // looked at (sorted genotypes put the smaller letter first).
                if (x < lo) {
                    hi = lo;
                    lo = x;
                    homLo = false;
                    homHi = true;
                    code = 2;
                } else if (x == lo && x < y) {
                    hi = y;
                    code = 1;
                } else if (x == lo && x > y) {
                    hi = lo;
                    lo = y;
                    homLo = false;
                    homHi = true;
                    code = 2;
                }
            }
        }
    }
    return codes;
}

}  // namespace varnock

/*
 * Gives each SNP a code for the allele that the affected records of known status can share: 1 for
 * the lower-ranked allele, 2 for the higher, 0 where nothing is decided and -1 where homozygotes
 * contradict each other. Homozygotes carry the evidence, and heterozygotes mainly reveal what the
 * second allele is. With no tolerance one pass over the records keeps a small running state per
 * SNP; with a tolerance the homozygotes are counted per letter instead.
 */
#include <algorithm>
#include <stdexcept>

#include "pipeline/pipeline.h"

namespace varnock {

namespace {

/// The codes when up to `tolerated` (at least 1) affected records may go
/// unexplained.
std::vector<int> tolerantCodes(const std::vector<GenotypeRecord>& individuals, std::size_t snpCount, int tolerated) {
    // A homozygote carries one letter only, so it is unexplained by any other. Once more than
    // `tolerated` records are homozygous for a letter, no other letter can be the shared one. With
    // a tolerance of 1, two AA and one GG decide for A, while two AA and two GG rule out both.
    std::vector<const GenotypeRecord*> affected;
    for (const auto& record : individuals) {
        if (record.status == 0 && record.statusKnown) affected.push_back(&record);
    }
    std::vector<int> codes(snpCount, 0);
    std::vector<int> homozygotes(256);
    for (std::size_t i = 0; i < snpCount; ++i) {
        std::fill(homozygotes.begin(), homozygotes.end(), 0);
        for (const GenotypeRecord* record : affected) {
            const Genotype g = record->genotypes[i];
            // The cast keeps the index in 0 to 255 where plain char is signed.
            if (g.first == g.second && !isMissing(g)) ++homozygotes[static_cast<unsigned char>(g.first)];
        }
        int decided = -1, deciding = 0;  // letter, and how many letters more than K are homozygous for
        for (int letter = 0; letter < 256; ++letter) {
            if (homozygotes[static_cast<std::size_t>(letter)] > tolerated) {
                decided = letter;
                ++deciding;
            }
        }
        if (deciding > 1) {
            codes[i] = -1;
            continue;
        }
        if (deciding == 0) continue;
        const char shared = static_cast<char>(decided);
        // The other allele: that of the first heterozygote carrying the
        // shared one, else the first other letter any affected carries.
        char other = shared;
        for (const GenotypeRecord* record : affected) {
            const Genotype g = record->genotypes[i];
            if (g.first != g.second && (g.first == shared || g.second == shared)) {
                other = g.first == shared ? g.second : g.first;
                break;
            }
        }
        for (std::size_t r = 0; r < affected.size() && other == shared; ++r) {
            const Genotype g = affected[r]->genotypes[i];
            if (!isMissing(g)) other = g.first != shared ? g.first : g.second;
        }
        // The code tells which of two alleles is shared, so a SNP where the affected show only one
        // letter stays 0, as it does on the strict path.
        if (other != shared) codes[i] = alleleRank(shared) < alleleRank(other) ? 1 : 2;
    }
    return codes;
}

}  // namespace

std::vector<int> computeSharedAlleleCodes(const std::vector<GenotypeRecord>& individuals, std::size_t snpCount,
                                          int tolerated) {
    // Both paths index the genotypes unchecked up to snpCount, so lengths are checked before
    // either starts. Affected records of unknown status are checked too, though they take no part
    // in the codes.
    for (const auto& record : individuals) {
        if (record.status == 0 && record.genotypes.size() < snpCount) {
            throw std::out_of_range("affected individual " + record.id + " has " +
                                    std::to_string(record.genotypes.size()) + " genotypes, expected " +
                                    std::to_string(snpCount));
        }
    }
    if (tolerated > 0) return tolerantCodes(individuals, snpCount, tolerated);
    std::vector<int> codes(snpCount, 0);
    // The affected of known status, in the records' order, picked once.
    std::vector<const Genotype*> affected;
    for (const auto& record : individuals) {
        if (record.status == 0 && record.statusKnown) affected.push_back(record.genotypes.data());
    }
    for (std::size_t i = 0; i < snpCount; ++i) {
        // The zero character marks an allele not yet seen.
        signed char lo = 0, hi = 0;
        // lo and hi are the alleles seen so far in rank order, with hi 0 until a second one
        // appears; the flags tell which of them has a homozygote. Both flags can't be set, since
        // that is the contradiction that gives -1.
        bool homLo = false, homHi = false;
        int& code = codes[i];
        for (const Genotype* genotypes : affected) {
            const Genotype& g = genotypes[i];
            if (isMissing(g)) continue;
            const signed char x = alleleRank(g.first);
            const signed char y = alleleRank(g.second);
            if (x == y) {
                if (lo == 0 && hi == 0) {
                    lo = x;
                    homLo = true;
                } else if (hi == 0) {
                    if (x != lo) {
                        code = -1;
                        // Leaving the loop makes -1 final; a later heterozygote could otherwise
                        // overwrite it with 1 or 2.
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
                    // For ranks 1/2, 2/2, 1/1 the first genotype sets lo and hi, the second sets
                    // homHi and code 2, and the third finds homHi set and ends at -1.
                    if (homLo) {
                        code = -1;
                        break;
                    }
                    homHi = true;
                    code = 2;
                }
            } else if (lo == 0 && hi == 0) {
                // A heterozygote fits either allele, so the code stays 0 until a homozygote turns
                // up.
                lo = x < y ? x : y;
                hi = x < y ? y : x;
            } else if (hi == 0) {
                // One homozygous allele seen so far; only the first letter is
                // looked at (sorted genotypes put the smaller letter first).
                if (x < lo) {
                    // The allele known from homozygotes turns out to be the higher one, so it
                    // moves to hi with its flag: after 3/3, genotype 1/3 gives lo 1, hi 3 and code
                    // 2.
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

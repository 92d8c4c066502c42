/*
 * Scans whole genomes: finds the chromosomes of a genome directory, simulates null genomes over
 * them, weighs region lengths against that null, and writes and reads the tables. Each simulated
 * genome draws its seeds from the run's seed, its own number and the chromosome's index, so slices
 * run separately can be joined by combineNull() as one null. A NullBuilder takes one chromosome at
 * a time and is emptied by finish(). Region lengths are rounded to four decimals when made or
 * read, so a value in memory equals the one read back, and exact comparisons rely on it.
 */
#include "engine/genome.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <set>

#include "engine/evidence.h"
#include "engine/worker_pool.h"
#include "engine/replicates.h"
#include "engine/shared_detector.h"
#include "engine/stage_chain.h"
#include "pipeline/bed.h"
#include "state/errors.h"
#include "state/version.h"
#include "state/loaders.h"
#include "state/text_io.h"

namespace varnock {

namespace {

/// "chr20", "Chr20" and "20" name one chromosome.
std::string_view bareName(std::string_view name) {
    // The size test leaves a name that is just "chr" whole, so the bare name is not empty unless
    // the name was. Mixed forms such as "cHr" are not stripped.
    if (name.size() > 3 && (name.substr(0, 3) == "chr" || name.substr(0, 3) == "Chr" || name.substr(0, 3) == "CHR")) {
        return name.substr(3);
    }
    return name;
}

/// Sorts 1 .. 22 by number, then X, Y, M, then the others by name.
std::pair<int, std::string> naturalKey(std::string_view name) {
    // The pair compares number first, text second: "chr2" gives {2, ""} and "chr10" gives {10,
    // ""}, so 2 precedes 10, which plain text order would reverse. X, Y and M get numbers far
    // above ordinary chromosome numbers, and the remaining names share one number and are told
    // apart by their text.
    const std::string_view bare = bareName(name);
    int number = 0;
    if (parseInt(bare, number) && number >= 0) return {number, {}};
    if (bare == "X") return {1000001, {}};
    if (bare == "Y") return {1000002, {}};
    if (bare == "M" || bare == "MT") return {1000003, {}};
    return {2000000, std::string(bare)};
}

// The tables' two number formats: cM to the tables' resolution, and
// p-values and rates.
std::string fixed4(double v) { return fixedText(v, 4); }
std::string general(double v) { return generalText(v); }

// Splits into views of `line`, so the text must outlive the result. There is at least one field:
// an empty line gives one empty field, and a trailing separator adds an empty last one. Column
// counts depend on this, as a cell left blank still counts.
std::vector<std::string_view> fields(std::string_view line, char separator = '\t') {
    std::vector<std::string_view> out;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = line.find(separator, from);
        out.push_back(line.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) break;
        from = at + 1;
    }
    return out;
}

// Unlike fields(), empty text gives no line, and a final newline does not add an empty one. Blank
// lines in between are kept, so index + 1 is the line number that error messages report.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t at = text.find('\n', from);
        out.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) break;
        from = at + 1;
    }
    return out;
}

// Rounds what it read, so the result compares equal to a length that roundedCentimorgans() made
// from a simulation. `line` counts from 1 and goes into the error as it is.
double parsedCentimorgans(std::string_view token, const std::string& name, std::size_t line) {
    double value = 0;
    if (!parseReal(token, value) || !std::isfinite(value) || value < 0) {
        throw InputError(name, static_cast<int>(line), "expected a length in cM, got " + varnock::quoted(std::string(token)));
    }
    return roundedCentimorgans(value);
}

/// SplitMix64's finaliser: seeds of neighbouring genomes and chromosomes
/// far apart.
std::uint64_t mix(std::uint64_t x) {
    // Every step can be undone modulo 2^64 (the multipliers are odd, the shifts fold high bits
    // down), so different inputs give different results. Cutting the result to 32 bits, as the
    // seed functions do, gives that guarantee up.
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

}  // namespace

std::vector<GenomeChromosome> listGenome(const std::string& dir, const std::string& pick) {
    namespace fs = std::filesystem;
    // The error code keeps the test for a directory and the opening of the iterator from throwing
    // filesystem errors; an opening that fails gives an empty loop, and the check of `ec` after it
    // reports the cause.
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw Error("--genome " + dir + ": not a directory (expected a genome directory)");
    std::vector<GenomeChromosome> all;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (!entry.is_directory()) continue;
        const fs::path file = entry.path() / kChromosomeFile;
        if (!fs::exists(file)) {
            // Other subdirectories (notes, results) are no chromosome; one
            // that holds a panel is one whose name is missing, and leaving
            // it out would lose a chromosome from the scan and its null.
            for (const std::string& panel : {std::string(kPanelHaplotypeFile), std::string(kPanelHaplotypeFile) + ".gz"}) {
                if (fs::exists(entry.path() / panel)) {
                    throw InputError(file.string(), 0,
                                     "missing, but " + (entry.path() / panel).string() +
                                         " is there (expected the chromosome's name in " + kChromosomeFile +
                                         ", as varnock prepare --genome writes it)");
                }
            }
            continue;
        }
        AnalysisState named;
        loadChromosomeName(named, file.string());
        if (named.chromosome.empty()) {
            throw InputError(file.string(), 1, "expected the chromosome's name, found nothing");
        }
        all.push_back({named.chromosome, entry.path().string()});
    }
    if (ec) throw Error("--genome " + dir + ": cannot list the directory: " + ec.message());
    std::sort(all.begin(), all.end(), [](const GenomeChromosome& a, const GenomeChromosome& b) {
        return std::pair(naturalKey(a.name), a.dir) < std::pair(naturalKey(b.name), b.dir);
    });
    // "chr20" and "20" share one natural key and so sort together, which is why comparing
    // neighbours by bare name finds two directories of one chromosome. Left in, that chromosome's
    // regions would count twice.
    for (std::size_t i = 1; i < all.size(); ++i) {
        if (bareName(all[i].name) == bareName(all[i - 1].name)) {
            throw Error("--genome " + dir + ": chromosome " + all[i].name + " is in both " + all[i - 1].dir + " and " +
                        all[i].dir + " (expected one subdirectory per chromosome)");
        }
    }
    if (all.empty()) {
        throw Error("--genome " + dir +
                    ": no chromosome found (expected subdirectories, each with a chromosome.txt and a chromosome's "
                    "data files, as varnock prepare --genome writes them)");
    }
    if (pick.empty()) return all;
    std::vector<GenomeChromosome> picked;
    std::set<std::string> seen;
    // Empty items are skipped, so "20,,21" asks for two chromosomes, and a name asked for twice is
    // taken once. Matching uses bare names: "20" finds a chromosome called "chr20". A pick of
    // commas alone reaches the check for an empty result below.
    for (std::string_view want : fields(pick, ',')) {
        if (want.empty()) continue;
        const auto it = std::find_if(all.begin(), all.end(),
                                     [&](const GenomeChromosome& c) { return bareName(c.name) == bareName(want); });
        if (it == all.end()) {
            std::string names;
            for (const auto& c : all) names += (names.empty() ? "" : ",") + c.name;
            throw Error("--chrom: the genome " + dir + " has no chromosome " + varnock::quoted(std::string(want)) +
                        " (it has " + names + ")");
        }
        if (seen.insert(it->name).second) picked.push_back(*it);
    }
    if (picked.empty()) throw Error("--chrom " + varnock::quoted(pick) + " names no chromosome");
    // The answer is in genome order whatever order was asked for: "21,3" gives 3, then 21.
    std::sort(picked.begin(), picked.end(), [](const GenomeChromosome& a, const GenomeChromosome& b) {
        return naturalKey(a.name) < naturalKey(b.name);
    });
    return picked;
}

std::string centimorgansText(double cM) { return fixed4(cM); }
std::string tableNumberText(double value) { return general(value); }

// Goes through the printed text instead of arithmetic rounding, so that the double is the very one
// a table gives when it is read back: 12.34567 prints as 12.3457 and returns as 12.3457. Equality
// tests in combineNull() and attachPlaces() depend on this.
double roundedCentimorgans(double cM) {
    double value = 0;
    parseReal(fixed4(cM), value);
    return value;
}

std::vector<GenomeRegion> regionsOf(const AnalysisState& markers, const std::string& chromosome, int chromosomeIndex,
                                    const std::vector<Segment>& segments, const std::string& stage) {
    std::vector<GenomeRegion> out;
    const auto snps = static_cast<long long>(markers.snpCount());
    for (const Segment& s : segments) {
        // Segments are half-open, so the last SNP is end - 1. Segments that are empty or reach
        // outside the markers are dropped without an error, so the result may be shorter than
        // `segments` and must not be paired with it by index.
        const long long first = s.start, last = static_cast<long long>(s.end) - 1;
        if (first < 0 || first > last || last >= snps) continue;
        GenomeRegion r;
        r.chromosome = chromosome;
        r.chromosomeIndex = chromosomeIndex;
        r.segment = s;
        // Half-open base pairs from 1-based positions: SNPs at 1000, 2000 and 3000 covered by
        // segment {0, 3} give startBp 999 and endBp 3000. A region of one SNP is thus 1 bp long,
        // not empty.
        r.startBp = static_cast<long long>(markers.snpPositions[static_cast<std::size_t>(first)]) - 1;
        r.endBp = markers.snpPositions[static_cast<std::size_t>(last)];
        const auto& g = markers.geneticPositions;
        // Without a genetic position for the last SNP the three cM values keep their defaults, and
        // the region is still returned.
        if (static_cast<std::size_t>(last) < g.size()) {
            r.startCm = roundedCentimorgans(g[static_cast<std::size_t>(first)]);
            r.endCm = roundedCentimorgans(g[static_cast<std::size_t>(last)]);
            // The difference is rounded, not the ends: from 1.00004 to 2.00006 the length is
            // 1.0000 although the printed ends, 1.0000 and 2.0001, differ by 1.0001. Do not
            // recompute lengthCm from the columns, or it may miss a null's length by the last
            // digit.
            r.lengthCm = roundedCentimorgans(g[static_cast<std::size_t>(last)] - g[static_cast<std::size_t>(first)]);
        }
        r.snps = s.length();
        r.stage = stage;
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<GenomeRegion> sharedGenomeRegions(const AnalysisState& markers, const std::string& chromosome,
                                              int chromosomeIndex, const std::vector<SharedRegion>& regions,
                                              const std::vector<GenotypeRecord>* relatives) {
    std::vector<GenomeRegion> out;
    for (const SharedRegion& found : regions) {
        if (!countsGenomeWide(found)) continue;
        // One segment per call, because regionsOf() may drop it; a batch could shift the regions
        // against the LODs and sharers copied below.
        std::vector<GenomeRegion> one =
            regionsOf(markers, chromosome, chromosomeIndex, {Segment{found.start, found.end}}, "shared");
        if (one.empty()) continue;
        GenomeRegion& r = one.front();
        r.shared = true;
        r.lod = found.lod;
        r.affectedLod = found.affectedLod;
        r.unaffectedLod = found.unaffectedLod;
        r.searchLod = found.searchLod;
        // Sharers are indexes from 0 into the relatives; one without an id is named by its place
        // from 1, so index 4 becomes "record5". A null pointer leaves the list empty, which the
        // null simulation uses, since it needs no names.
        if (relatives) {
            for (int k : found.sharers) {
                const std::string& id = relatives->at(static_cast<std::size_t>(k)).id;
                r.sharers.push_back(id.empty() ? "record" + std::to_string(k + 1) : id);
            }
        }
        out.push_back(std::move(r));
    }
    return out;
}

void appendSharedGenomeBed(std::string& out, const AnalysisState& markers, const std::vector<SharedRegion>& regions) {
    for (const SharedRegion& r : regions) {
        appendBedLine(out, markers, {r.start, r.end}, countsGenomeWide(r) ? "shared" : "shared_ruled_out");
    }
}

std::vector<GenomeRegion> replicateRegions(const StoreReplicateSimulator& simulator, const std::string& chromosome,
                                           int chromosomeIndex, const CalibrationReplicate& replicate,
                                           const std::string& stage, bool withSharers) {
    if (replicate.detector == Detector::Shared) {
        return sharedGenomeRegions(simulator.markers(), chromosome, chromosomeIndex, replicate.shared,
                                   withSharers ? &simulator.relatives() : nullptr);
    }
    return regionsOf(simulator.markers(), chromosome, chromosomeIndex, replicate.segments, stage);
}

void sortRegions(std::vector<GenomeRegion>& regions) {
    // Longest first, as readRegionsTable() demands of a table. Ties on the rounded length go to
    // the higher LOD, then to the earlier chromosome and start; regions equal in all four keep the
    // order they came in, so equal input gives equal output.
    std::stable_sort(regions.begin(), regions.end(), [](const GenomeRegion& a, const GenomeRegion& b) {
        if (a.lengthCm != b.lengthCm) return a.lengthCm > b.lengthCm;
        if (a.lod != b.lod) return a.lod > b.lod;
        if (a.chromosomeIndex != b.chromosomeIndex) return a.chromosomeIndex < b.chromosomeIndex;
        return a.segment.start < b.segment.start;
    });
}

Evidence evidenceFor(double lengthCm, const NullSet& null) {
    Evidence e;
    const auto n = static_cast<double>(null.genomes.size());
    long long regions = 0;
    for (const NullGenome& g : null.genomes) {
        // Two different counts: atLeast counts genomes, through their longest region, and
        // `regions` counts regions. Example: lengths {10, 8}, {6} and {} against 7 cM give atLeast
        // = 1 and regions = 2, so p = 2 / 4 = 0.5 and chancePerGenome = 2 / 3.
        if (!g.lengths.empty() && g.longest() >= lengthCm) ++e.atLeast;
        for (double l : g.lengths) regions += l >= lengthCm ? 1 : 0;
    }
    const long long atLeast = e.atLeast;
    // This replaces the whole struct, so the count is saved before it and chancePerGenome is set
    // after it.
    e = empiricalEvidence(atLeast, static_cast<long long>(null.genomes.size()));
    e.chancePerGenome = n > 0 ? static_cast<double>(regions) / n : 0;
    return e;
}

Evidence empiricalEvidence(long long atLeast, long long genomes) {
    Evidence e;
    e.atLeast = atLeast;
    // (1 + k) / (N + 1): the real genome counted among the null's, so p is
    // never 0 and is uniform when the real family is a null one.
    const double trials = static_cast<double>(genomes) + 1, x = static_cast<double>(atLeast) + 1;
    e.p = x / trials;
    // The 95 % Wilson score interval around p, which stays usable when p is near 0, where the
    // plain normal interval would reach below it. Example: no genome of 999 as long gives p =
    // 0.001 with bounds of about 0.00018 and 0.0056.
    const double z = 1.959963984540054, z2 = z * z;
    const double centre = (e.p + z2 / (2 * trials)) / (1 + z2 / trials);
    const double half = z * std::sqrt(e.p * (1 - e.p) / trials + z2 / (4 * trials * trials)) / (1 + z2 / trials);
    e.low = std::max(0.0, centre - half);
    e.high = std::min(1.0, centre + half);
    return e;
}

Threshold thresholdFor(double level, const NullSet& null) {
    Threshold t;
    t.level = level;
    const auto n = static_cast<long long>(null.genomes.size());
    // A region longer than the null's m-th longest (0-based) has at most m
    // null genomes at least as long: p <= (1 + m) / (N + 1) <= level.
    const long long m = static_cast<long long>(std::floor(level * static_cast<double>(n + 1) + 1e-9)) - 1;
    // Example: level 0.05 and n = 999 give m = 50 - 1 = 49, the 50th longest; a longer region has
    // at most 49 genomes as long and p <= 50 / 1000. The added 1e-9 makes up for a product that
    // falls just short of a whole number. For n = 18, m is -1: no length can reach the level, so
    // none is set.
    if (m < 0 || m >= n) return t;
    std::vector<double> longest;
    longest.reserve(static_cast<std::size_t>(n));
    for (const NullGenome& g : null.genomes) longest.push_back(g.longest());
    std::nth_element(longest.begin(), longest.begin() + m, longest.end(), std::greater<>());
    t.lengthCm = longest[static_cast<std::size_t>(m)];
    long long regions = 0;
    for (const NullGenome& g : null.genomes) {
        for (double l : g.lengths) regions += l > *t.lengthCm ? 1 : 0;
    }
    t.chancePerGenome = static_cast<double>(regions) / static_cast<double>(n);
    return t;
}

std::uint32_t genomeFounderSeed(std::uint32_t seed, long long genome) {
    // No chromosome enters this seed, so the chromosomes of one genome are all simulated from the
    // same founder seed. The run's seed goes into the upper 32 bits and the genome number is mixed
    // beforehand, so neighbouring seeds and numbers do not give related inputs.
    return static_cast<std::uint32_t>(mix((static_cast<std::uint64_t>(seed) << 32) ^ mix(static_cast<std::uint64_t>(genome))));
}

std::uint32_t genomeMeiosisSeed(std::uint32_t seed, long long genome, int chromosome) {
    // Takes the chromosome's index, not its name: the same chromosome at another place in the list
    // gets other meioses. Changing this formula changes the null genomes, so slices made before
    // and after would not belong together.
    return static_cast<std::uint32_t>(
        mix(genomeFounderSeed(seed, genome) ^ mix(0x5a17ULL + static_cast<std::uint64_t>(chromosome) * 0x10001ULL)) >> 32);
}

std::vector<CalibrationReplicate> simulateGenome(GenomeSimulators& genome, std::uint32_t seed, long long index,
                                                 int diseaseChromosome, int position) {
    std::vector<CalibrationReplicate> out;
    out.reserve(genome.chromosomes.size());
    // One founder seed for the genome, one meiosis seed per chromosome, as
    // NullBuilder::runChromosome() also derives them; the two must stay alike. With
    // diseaseChromosome = -1 no index matches, each chromosome gets position -1, and the result is
    // the null genome of that number.
    const std::uint32_t founders = genomeFounderSeed(seed, index);
    for (std::size_t c = 0; c < genome.chromosomes.size(); ++c) {
        const bool disease = static_cast<int>(c) == diseaseChromosome;
        out.push_back(genome.chromosomes[c]->simulateChromosome(
            founders, genomeMeiosisSeed(seed, index, static_cast<int>(c)), disease ? position : -1));
    }
    return out;
}

NullBuilder::NullBuilder(std::uint32_t seed, std::vector<std::string> chromosomes, long long first, long long last,
                         bool place)
    : place_(place) {
    null_.seed = seed;
    null_.first = first;
    null_.last = last;
    null_.chromosomes = std::move(chromosomes);
    // The range is half-open: 500 to 1000 makes 500 genomes numbered 500 to 999. A reversed range
    // counts as 0 genomes instead of wrapping to a huge size.
    const auto count = static_cast<std::size_t>(std::max(last - first, 0LL));
    null_.genomes.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        null_.genomes[k].genome = first + static_cast<long long>(k);
        // Starts at 0 because runChromosome() raises it with max(); a chromosome without regions
        // keeps 0, which the table prints as 0.0000.
        null_.genomes[k].perChromosome.assign(null_.chromosomes.size(), 0.0);
    }
    if (place_) null_.placed.resize(count);
}

void NullBuilder::runChromosome(int index, StoreReplicateSimulator& chromosome, int workers, Observer& observer) {
    const std::size_t count = null_.genomes.size();
    const auto c = static_cast<std::size_t>(index);
    // at() throws for an index outside the chromosome list before any simulation starts. Call once
    // per index: a second call would append the same lengths to each genome again.
    const std::string what = "null genomes on chromosome " + null_.chromosomes.at(c);
    // Per genome, this chromosome's region lengths: appended to the genome
    // in chromosome order afterwards, whatever order the workers finish in.
    std::vector<std::vector<double>> lengths(count);
    std::vector<std::vector<PlacedRegion>> placed(place_ ? count : 0);
    handBackIdlePages();
    observer.progress(what, 0, static_cast<long>(count));
    runJobs(
        count, workers,
        [&](std::size_t k) {
            // Workers write to slot k alone and read null_ without changing it, so the results
            // need no lock here. Seeds come from the genome's own number and not from k, so genome
            // 500 is the same whether its slice starts at 0 or at 500.
            const long long genome = null_.genomes[k].genome;
            const CalibrationReplicate simulated = chromosome.simulateChromosome(
                genomeFounderSeed(null_.seed, genome), genomeMeiosisSeed(null_.seed, genome, index), -1);
            for (const GenomeRegion& r : replicateRegions(chromosome, null_.chromosomes[c], index, simulated, {}, false)) {
                lengths[k].push_back(r.lengthCm);
                if (place_) placed[k].push_back({index, r.startBp, r.endBp, r.startCm, r.endCm, r.lengthCm});
            }
        },
        [&](std::size_t k) { observer.progress(what, static_cast<long>(k) + 1, static_cast<long>(count)); });
    // Runs in the calling thread once the jobs are done. A genome's lengths follow the order in
    // which chromosomes were run until finish() sorts them; its places are not sorted later and
    // keep that order.
    for (std::size_t k = 0; k < count; ++k) {
        NullGenome& g = null_.genomes[k];
        for (double l : lengths[k]) {
            g.lengths.push_back(l);
            g.perChromosome[c] = std::max(g.perChromosome[c], l);
        }
        if (place_) null_.placed[k].insert(null_.placed[k].end(), placed[k].begin(), placed[k].end());
    }
}

NullSet NullBuilder::finish() {
    // Longest first is the order combineNull() also restores, and attachPlaces() compares against
    // it element by element. The set is moved out, so the builder must not be used afterwards.
    for (NullGenome& g : null_.genomes) std::sort(g.lengths.begin(), g.lengths.end(), std::greater<>());
    return std::move(null_);
}

NullSet runNull(GenomeSimulators& genome, std::uint32_t seed, long long first, long long last, int workers,
                Observer& observer) {
    NullBuilder builder(seed, genome.names, first, last);
    for (std::size_t c = 0; c < genome.chromosomes.size(); ++c) {
        builder.runChromosome(static_cast<int>(c), *genome.chromosomes[c], workers, observer);
    }
    return builder.finish();
}

// ---- Tables ------------------------------------------------------------------------

namespace {

constexpr std::string_view kNullMagic = "# varnock null genomes";

/// The header keys every table of a null carries, in the order written
/// (those of NullSet::settings come between "rows" and "chromosomes").
constexpr const char* kRequiredNullKeys[] = {"version", "seed",  "range",     "rows", "detector", "window",
                                             "tolerance", "models", "pedigree", "genotyped", "maps", "panel",
                                             "chromosomes"};

/// A length as nullTable() writes it: digits, a point, four digits. A
/// number cut short ("9.") is refused rather than read as another length.
bool writtenCentimorgans(std::string_view token) {
    // Example: "12.3400" has its point at 2 and 7 characters, 2 + 5, and passes. "12.34",
    // "-1.0000", ".5000" and "1e2" do not.
    const std::size_t point = token.find('.');
    if (point == std::string_view::npos || point == 0 || token.size() != point + 5) return false;
    for (std::size_t i = 0; i < token.size(); ++i) {
        if (i != point && (token[i] < '0' || token[i] > '9')) return false;
    }
    return true;
}

double nullCentimorgans(std::string_view token, const std::string& name, std::size_t line) {
    if (!writtenCentimorgans(token)) {
        throw InputError(name, static_cast<int>(line),
                         "expected a length in cM with four decimals, got " + varnock::quoted(std::string(token)));
    }
    return parsedCentimorgans(token, name, line);
}

/// One table's header, as read.
struct NullHeader {
    std::vector<std::pair<std::string, std::string>> keys;  ///< every "# key<TAB>value", in order
    std::map<std::string, int> lines;                       ///< the line of each key
    std::vector<ChromosomeExtent> extents;
    const std::string* find(const std::string& key) const {
        for (const auto& [k, v] : keys) {
            if (k == key) return &v;
        }
        return nullptr;
    }
};

}  // namespace

std::string nullTable(const NullSet& null) {
    const std::size_t rows = null.genomes.size();
    // The row count is written twice, in the header and in the end line, so that a reader can tell
    // a whole table from one cut short. A chromosome name must hold no comma or tab, since these
    // separate the list and the columns.
    std::string out = std::string(kNullMagic) + "\n# version\t" + versionString() + "\n# seed\t" +
                      std::to_string(null.seed) + "\n# range\t" + std::to_string(null.first) + ":" +
                      std::to_string(null.last) + "\n# rows\t" + std::to_string(rows) + "\n";
    for (const auto& [key, value] : null.settings) out += "# " + key + "\t" + value + "\n";
    out += "# chromosomes\t";
    for (std::size_t c = 0; c < null.chromosomes.size(); ++c) out += (c ? "," : "") + null.chromosomes[c];
    out += "\n";
    for (const ChromosomeExtent& e : null.extents) {
        out += "# extent\t" + e.name + "\t" + fixed4(e.firstCm) + "\t" + fixed4(e.lastCm) + "\n";
    }
    out += "genome\tlongest_cM";
    for (const auto& name : null.chromosomes) out += "\tlongest_cM_" + name;
    out += "\tregions_cM\n";
    for (const NullGenome& g : null.genomes) {
        out += std::to_string(g.genome) + "\t" + fixed4(g.longest());
        for (double l : g.perChromosome) out += "\t" + fixed4(l);
        out += "\t";
        // NA marks a genome without regions, since an empty cell would read back as a length that
        // is not one. Its longest length is 0.0000.
        if (g.lengths.empty()) out += "NA";
        for (std::size_t i = 0; i < g.lengths.size(); ++i) out += (i ? "," : "") + fixed4(g.lengths[i]);
        out += "\n";
    }
    out += "# end\t" + std::to_string(rows) + " rows\n";
    return out;
}

NullSet combineNull(const std::vector<std::string>& texts, const std::vector<std::string>& names) {
    NullSet all;
    std::map<long long, std::pair<std::size_t, std::size_t>> where;  // genome -> file, line
    NullHeader firstHeader;
    for (std::size_t f = 0; f < texts.size(); ++f) {
        const std::string& name = names[f];
        const auto rows = lines(texts[f]);
        if (rows.empty() || rows[0] != kNullMagic) {
            throw InputError(name, 1, "not a table of null genomes (expected what varnock writes as " +
                                          std::string(kNullFile) + ")");
        }
        NullHeader header;
        std::size_t at = 1;
        // The header ends at the first line that does not start with "# ". An extent with bad
        // numbers falls through to the error below, as does a key seen before; unknown keys are
        // kept, so that slices are compared on them too.
        for (; at < rows.size() && rows[at].starts_with("# "); ++at) {
            const auto cells = fields(rows[at]);
            const int line = static_cast<int>(at + 1);
            const std::string key(cells[0].substr(2));
            if (key == "extent" && cells.size() == 4) {
                ChromosomeExtent e{std::string(cells[1]), 0, 0};
                // A map position in cM: from 0 up to what any map allows.
                if (parseReal(cells[2], e.firstCm) && parseReal(cells[3], e.lastCm) && e.firstCm >= 0 &&
                    e.firstCm <= e.lastCm && e.lastCm - e.firstCm <= kMaxMapSpanCm) {
                    header.extents.push_back(e);
                    continue;
                }
            } else if (cells.size() == 2 && !key.empty() && !header.lines.count(key)) {
                header.keys.emplace_back(key, std::string(cells[1]));
                header.lines[key] = line;
                continue;
            }
            throw InputError(name, line, "expected a header line '# key<TAB>value' (each key once) or '# extent' with "
                                         "a chromosome and two lengths in cM, got " + varnock::quoted(std::string(rows[at])));
        }
        std::string missing;
        for (const char* key : kRequiredNullKeys) {
            if (!header.find(key)) missing += (missing.empty() ? "" : ", ") + std::string(key);
        }
        if (!missing.empty()) {
            throw InputError(name, static_cast<int>(at + 1),
                             "the header lacks " + missing +
                                 " (expected a slice of this version, which records how it was made and that it is "
                                 "whole; make the slice again with varnock --null-seeds)");
        }
        long long seed = -1, first = -1, last = -1, count = -1;
        const std::string& range = *header.find("range");
        const auto colon = range.find(':');
        if (!parseWhole(*header.find("seed"), seed) || seed > 4294967295LL) {
            throw InputError(name, header.lines["seed"], "expected the null's seed, a whole number below 2^32");
        }
        if (colon == std::string::npos || !parseWhole(std::string_view(range).substr(0, colon), first) ||
            !parseWhole(std::string_view(range).substr(colon + 1), last) || first < 0 || first >= last) {
            throw InputError(name, header.lines["range"], "expected the range of genomes as A:B (A < B)");
        }
        // The count must equal last - first. Together with the range and duplicate checks below,
        // this means that `read == count` at the end line proves each genome of the range present
        // once.
        if (!parseWhole(*header.find("rows"), count) || count != last - first) {
            throw InputError(name, header.lines["rows"],
                             "expected the row count of the range " + range + ", " + std::to_string(last - first));
        }
        std::vector<std::string> chromosomes;
        for (auto c : fields(*header.find("chromosomes"), ',')) chromosomes.emplace_back(c);
        if (at >= rows.size() || !rows[at].starts_with("genome\tlongest_cM")) {
            throw InputError(name, static_cast<int>(at + 1), "expected the column names (genome, longest_cM, ...)");
        }
        // The first table supplies the seed, chromosomes, extents and settings of the result. The
        // version, seed, range, rows and chromosomes keys stay out of settings, since nullTable()
        // writes those itself and would otherwise repeat them, which this reader refuses.
        if (f == 0) {
            all.seed = static_cast<std::uint32_t>(seed);
            all.chromosomes = chromosomes;
            all.extents = header.extents;
            for (const auto& [key, value] : header.keys) {
                if (key != "version" && key != "seed" && key != "range" && key != "rows" && key != "chromosomes") {
                    all.settings.emplace_back(key, value);
                }
            }
            firstHeader = header;
        } else {
            // Every setting but the range and the row count must agree: the
            // slices of one null differ in nothing else.
            std::vector<std::string> keys;
            // The union of both tables' keys, so a key that one of them lacks counts as a
            // difference and is reported as "none".
            for (const auto& kv : firstHeader.keys) keys.push_back(kv.first);
            for (const auto& kv : header.keys) {
                if (!firstHeader.find(kv.first)) keys.push_back(kv.first);
            }
            for (const std::string& key : keys) {
                if (key == "range" || key == "rows") continue;
                const std::string* mine = header.find(key);
                const std::string* theirs = firstHeader.find(key);
                if (mine && theirs && *mine == *theirs) continue;
                throw InputError(name, mine ? header.lines[key] : static_cast<int>(at + 1),
                                 "this slice's " + key + " (" + (mine ? *mine : std::string("none")) +
                                     ") differs from that of " + names[0] + " (" +
                                     (theirs ? *theirs : std::string("none")) +
                                     "); expected slices of one null: one --seed, the same genome, family, "
                                     "options and version");
            }
        }
        // Genome, longest, one column per chromosome, then the list of regions: with 22
        // chromosomes a row has 25 fields.
        const std::size_t columns = 3 + chromosomes.size();
        long long read = 0;
        bool ended = false;
        for (std::size_t i = at + 1; i < rows.size(); ++i) {
            if (ended) {
                if (rows[i].empty()) continue;
                throw InputError(name, static_cast<int>(i + 1), "a line after the end line");
            }
            // Must be tested before the row is split, as the end line is no data row. Its count
            // and the rows read must both agree with the header.
            if (rows[i].starts_with("# end")) {
                if (rows[i] != "# end\t" + std::to_string(count) + " rows" || read != count) {
                    throw InputError(name, static_cast<int>(i + 1),
                                     "the end line says " + varnock::quoted(std::string(rows[i])) + " after " + std::to_string(read) +
                                         " rows; expected '# end<TAB>" + std::to_string(count) + " rows' after " +
                                         std::to_string(count));
                }
                ended = true;
                continue;
            }
            if (rows[i].empty()) continue;
            const auto cells = fields(rows[i]);
            if (cells.size() != columns) {
                throw InputError(name, static_cast<int>(i + 1),
                                 "expected " + std::to_string(columns) + " tab-separated fields, found " +
                                     std::to_string(cells.size()));
            }
            NullGenome g;
            if (!parseWhole(cells[0], g.genome) || g.genome < first || g.genome >= last) {
                throw InputError(name, static_cast<int>(i + 1),
                                 "expected a genome number of the range " + range + ", got " +
                                     varnock::quoted(std::string(cells[0])));
            }
            for (std::size_t c = 0; c < chromosomes.size(); ++c) {
                g.perChromosome.push_back(nullCentimorgans(cells[2 + c], name, i + 1));
            }
            if (cells.back() != "NA") {
                for (auto l : fields(cells.back(), ',')) g.lengths.push_back(nullCentimorgans(l, name, i + 1));
            }
            std::sort(g.lengths.begin(), g.lengths.end(), std::greater<>());
            // Exact comparison of doubles works because both sides were parsed from four-decimal
            // text by the same function. The sort above comes first, so that longest() sees the
            // list in the order finish() leaves it.
            if (nullCentimorgans(cells[1], name, i + 1) != g.longest()) {
                throw InputError(name, static_cast<int>(i + 1), "the longest region disagrees with the regions listed");
            }
            if (const auto [it, fresh] = where.emplace(g.genome, std::pair{f, i + 1}); !fresh) {
                throw InputError(name, static_cast<int>(i + 1),
                                 "genome " + std::to_string(g.genome) + " is also in " + names[it->second.first] +
                                     " line " + std::to_string(it->second.second) +
                                     " (expected slices that do not overlap, e.g. --null-seeds 0:500 and 500:1000)");
            }
            ++read;
            all.genomes.push_back(std::move(g));
        }
        if (!ended) {
            throw InputError(name, static_cast<int>(rows.size()),
                             "the table ends after " + std::to_string(read) + " of its " + std::to_string(count) +
                                 " rows without its end line: the slice is cut short (expected '# end<TAB>" +
                                 std::to_string(count) + " rows' last)");
        }
    }
    if (all.genomes.empty()) throw Error("the slices hold no null genome");
    std::sort(all.genomes.begin(), all.genomes.end(),
              [](const NullGenome& a, const NullGenome& b) { return a.genome < b.genome; });
    // After sorting, and with no number repeated, genome k stands at index k exactly when 0 to N-1
    // are all there. Example: slices 0:500 and 600:1000 hold 900 genomes, and at k = 500 the
    // number found is 600, so genome 500 is reported as absent.
    for (std::size_t k = 0; k < all.genomes.size(); ++k) {
        if (all.genomes[k].genome != static_cast<long long>(k)) {
            throw Error("the slices hold no genome " + std::to_string(k) + " (they must cover genomes 0 to N-1; " +
                        std::to_string(all.genomes.size()) + " found, the highest " +
                        std::to_string(all.genomes.back().genome) + ")");
        }
    }
    all.first = 0;
    all.last = static_cast<long long>(all.genomes.size());
    return all;
}

namespace {

// regionsTable() writes and readRegionsTable() finds columns by this order: twelve here, then six
// of the shared detector when it ran, then four of the fitted tail. Both later blocks start with a
// tab, so they can be appended directly.
constexpr std::string_view kRegionsHeader =
    "chrom\tstart_bp\tend_bp\tstart_cM\tend_cM\tlength_cM\tsnps\tstage\tp_value\tp_low\tp_high\tchance_per_genome";
/// The shared-region detector's evidence, after the p-value's columns.
constexpr std::string_view kSharedEvidenceHeader = "\tlod\taffected_lod\tunaffected_lod\tsearch_lod\tsharers\tsharer_ids";
/// The fitted tail's p-value and the LOD-equivalent, last: tables written
/// before them read back as well.
constexpr std::string_view kFittedHeader = "\tp_fitted\tp_fitted_low\tp_fitted_high\tlod_equivalent";

}  // namespace

Detector nullDetector(const NullSet& null) {
    // A null without the setting, or with a value parseDetector() does not know, counts as the
    // window detector's.
    for (const auto& [key, value] : null.settings) {
        if (key == "detector") return parseDetector(value).value_or(Detector::Window);
    }
    return Detector::Window;
}

namespace {
constexpr std::string_view kPlacesMagic = "# varnock null places";
constexpr std::string_view kPlacesHeader = "genome\tchrom\tstart_bp\tend_bp\tstart_cM\tend_cM\tlength_cM";
}  // namespace

std::string nullPlacesTable(const NullSet& null, const std::string& family, std::uint32_t runSeed) {
    std::string out = std::string(kPlacesMagic) + "\n# version\t" + versionString() + "\n# family\t" + family +
                      "\n# run_seed\t" + std::to_string(runSeed) + "\n# range\t" + std::to_string(null.first) + ":" +
                      std::to_string(null.last) + "\n# chromosomes\t";
    for (std::size_t c = 0; c < null.chromosomes.size(); ++c) out += (c ? "," : "") + null.chromosomes[c];
    out += "\n" + std::string(kPlacesHeader) + "\n";
    long long rows = 0;
    // Genomes and their places go by index. A null built without places gives a table of no rows,
    // and a genome without regions leaves no row, so its number does not appear at all.
    for (std::size_t k = 0; k < null.placed.size() && k < null.genomes.size(); ++k) {
        for (const PlacedRegion& r : null.placed[k]) {
            out += std::to_string(null.genomes[k].genome) + "\t" + null.chromosomes.at(static_cast<std::size_t>(r.chromosome)) +
                   "\t" + std::to_string(r.startBp) + "\t" + std::to_string(r.endBp) + "\t" + fixed4(r.startCm) + "\t" +
                   fixed4(r.endCm) + "\t" + fixed4(r.lengthCm) + "\n";
            ++rows;
        }
    }
    return out + "# end\t" + std::to_string(rows) + "\n";
}

NullPlaces readNullPlaces(const std::string& text, const std::string& name) {
    const auto rows = lines(text);
    if (rows.empty() || rows[0] != kPlacesMagic) {
        throw InputError(name, 1, "not a table of null places (expected the " + std::string(kNullPlacesFile) +
                                      " of detect --families)");
    }
    NullPlaces out;
    std::size_t i = 1;
    std::map<std::string, std::string, std::less<>> header;
    for (; i < rows.size() && rows[i].starts_with("# "); ++i) {
        const auto cells = fields(rows[i].substr(2));
        if (cells.size() == 2) header.emplace(std::string(cells[0]), std::string(cells[1]));
    }
    for (const char* key : {"family", "run_seed", "range", "chromosomes"}) {
        if (!header.count(key)) throw InputError(name, static_cast<long>(i), std::string("no header line ") + key);
    }
    out.family = header["family"];
    long long seed = 0;
    // nullPlacesTable() writes run_seed on its fourth line, hence the fixed line number in the
    // error. The upper limit lets the seed fit the 32 bits it is cast to below.
    if (!parseWhole(header["run_seed"], seed) || seed < 0 || seed > 0xffffffffLL) {
        throw InputError(name, 4, "expected a seed in run_seed");
    }
    out.runSeed = static_cast<std::uint32_t>(seed);
    for (const auto& c : fields(header["chromosomes"], ',')) out.chromosomes.emplace_back(c);
    if (i >= rows.size() || rows[i] != kPlacesHeader) {
        throw InputError(name, static_cast<long>(i + 1), "expected the columns " + std::string(kPlacesHeader));
    }
    long long counted = 0;
    for (++i; i < rows.size(); ++i) {
        const long line = static_cast<long>(i + 1);
        // The count starts after the six characters of "# end" and its tab. Reading stops here
        // with the result, so leaving the loop in the usual way means that the end line is
        // lacking.
        if (rows[i].starts_with("# end\t")) {
            long long written = -1;
            if (!parseWhole(rows[i].substr(6), written) || written != counted) {
                throw InputError(name, line, "the end line's row count is not the " + std::to_string(counted) +
                                                 " rows read (a table cut short or joined wrongly)");
            }
            return out;
        }
        const auto cells = fields(rows[i]);
        PlacedRegion r;
        long long genome = 0;
        // The lookup comes before the test of the field count, so cells[1] is read just when there
        // are seven cells; otherwise the search is for an empty name, and the size test in the
        // next condition rejects the line.
        const auto chromosome = std::find(out.chromosomes.begin(), out.chromosomes.end(), cells.size() == 7 ? cells[1] : "");
        if (cells.size() != 7 || !parseWhole(cells[0], genome) || chromosome == out.chromosomes.end() ||
            !parseWhole(cells[2], r.startBp) || !parseWhole(cells[3], r.endBp) || !parseReal(cells[4], r.startCm) ||
            !parseReal(cells[5], r.endCm)) {
            throw InputError(name, line, "expected " + std::string(kPlacesHeader) + " on the header's chromosomes");
        }
        r.chromosome = static_cast<int>(chromosome - out.chromosomes.begin());
        r.lengthCm = parsedCentimorgans(cells[6], name, i + 1);
        // Regions are grouped by genome and keep their order in the table. A genome absent from
        // the map had no row, which attachPlaces() reads as no regions.
        out.genomes[genome].push_back(r);
        ++counted;
    }
    throw InputError(name, static_cast<long>(rows.size()), "no end line (a table cut short)");
}

void attachPlaces(NullSet& null, const std::vector<NullPlaces>& places, const std::string& family) {
    std::map<long long, const std::vector<PlacedRegion>*> byGenome;
    for (const NullPlaces& slice : places) {
        if (slice.chromosomes != null.chromosomes) {
            throw Error("family " + family + ": its null places are over other chromosomes than its null");
        }
        for (const auto& [genome, regions] : slice.genomes) {
            if (!byGenome.emplace(genome, &regions).second) {
                throw Error("family " + family + ": genome " + std::to_string(genome) + " is placed twice");
            }
        }
    }
    null.placed.assign(null.genomes.size(), {});
    for (std::size_t k = 0; k < null.genomes.size(); ++k) {
        const NullGenome& g = null.genomes[k];
        const auto at = byGenome.find(g.genome);
        if (at != byGenome.end()) null.placed[k] = *at->second;
        // The test that places and null belong together: the placed lengths, sorted like the
        // null's, must equal them one for one. A genome without places passes only if its null
        // lists no regions either. Both sides hold four-decimal values, so exact equality is the
        // right test.
        std::vector<double> lengths;
        for (const PlacedRegion& r : null.placed[k]) lengths.push_back(r.lengthCm);
        std::sort(lengths.begin(), lengths.end(), std::greater<>());
        if (lengths != g.lengths) {
            throw Error("family " + family + ": the places of null genome " + std::to_string(g.genome) +
                        " are not of the regions its null lists (expected each slice's " + kNullPlacesFile +
                        " beside its null.tsv)");
        }
    }
}

std::string regionsTable(const std::vector<GenomeRegion>& regions, const NullSet* null, Detector detector) {
    const bool shared = detector == Detector::Shared;
    std::string out = std::string(kRegionsHeader) + (shared ? std::string(kSharedEvidenceHeader) : std::string()) +
                      std::string(kFittedHeader) + "\n";
    // Made once for the table, so the null's longest regions are sorted once and the tail is
    // fitted at most once for all rows. An absent or empty null leaves it unset, and the p-value
    // columns then read NA.
    std::optional<NullEvidence> evidence;
    if (null && !null->genomes.empty()) evidence.emplace(*null);
    for (const GenomeRegion& r : regions) {
        out += r.chromosome + "\t" + std::to_string(r.startBp) + "\t" + std::to_string(r.endBp) + "\t" +
               fixed4(r.startCm) + "\t" + fixed4(r.endCm) + "\t" + fixed4(r.lengthCm) + "\t" + std::to_string(r.snps) +
               "\t" + r.stage + "\t";
        if (null && !null->genomes.empty()) {
            const Evidence e = evidenceFor(r.lengthCm, *null);
            out += general(e.p) + "\t" + general(e.low) + "\t" + general(e.high) + "\t" + general(e.chancePerGenome);
        } else {
            out += "NA\tNA\tNA\tNA";
        }
        if (shared) {
            for (double value : {r.lod, r.affectedLod, r.unaffectedLod, r.searchLod}) out += "\t" + lodText(value);
            out += "\t" + std::to_string(r.sharers.size()) + "\t";
            for (std::size_t k = 0; k < r.sharers.size(); ++k) out += (k ? "," : "") + r.sharers[k];
            if (r.sharers.empty()) out += "NA";
        }
        const auto fitted = evidence ? evidence->fittedP(r.lengthCm) : std::nullopt;
        out += fitted ? "\t" + general(fitted->p) + "\t" + general(fitted->low) + "\t" + general(fitted->high)
                      : std::string("\tNA\tNA\tNA");
        // Rests on the same p-value as the evidence track, which is the fitted one where it
        // exists, so this can disagree with the empirical p_value column of the row.
        out += "\t" + (evidence ? lodText(lodEquivalent(evidence->evidenceP(r.lengthCm))) : std::string("NA"));
        out += "\n";
    }
    return out;
}

std::vector<GenomeRegion> readRegionsTable(const std::string& text, const std::string& name, Detector* detector) {
    const auto rows = lines(text);
    if (rows.empty() || !rows[0].starts_with("chrom\tstart_bp\tend_bp\tstart_cM\tend_cM\tlength_cM\tsnps\tstage")) {
        throw InputError(name, 1, "not a regions table (expected the header varnock writes in " +
                                      std::string(kRegionsFile) + ")");
    }
    std::string_view header = rows[0];
    // The fitted block is cut off first, so that one comparison recognises the shared detector's
    // table with or without it. A table with the first eight columns but any other ending is read
    // as the window detector's.
    const bool fittedColumns = header.ends_with(kFittedHeader);
    if (fittedColumns) header.remove_suffix(kFittedHeader.size());
    const bool shared = header == std::string(kRegionsHeader) + std::string(kSharedEvidenceHeader);
    if (detector) *detector = shared ? Detector::Shared : Detector::Window;
    const std::size_t evidence = fields(kRegionsHeader).size();  // the first column of the shared detector's
    std::vector<GenomeRegion> out;
    std::map<std::string, int, std::less<>> order;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (rows[i].empty()) continue;
        const auto cells = fields(rows[i]);
        const int line = static_cast<int>(i + 1);
        if (cells.size() < 8) throw InputError(name, line, "expected at least 8 tab-separated fields");
        GenomeRegion r;
        r.chromosome = std::string(cells[0]);
        if (!parseWhole(cells[1], r.startBp) || !parseWhole(cells[2], r.endBp) || !parseInt(cells[6], r.snps)) {
            throw InputError(name, line, "expected whole numbers in start_bp, end_bp and snps");
        }
        r.startCm = parsedCentimorgans(cells[3], name, i + 1);
        r.endCm = parsedCentimorgans(cells[4], name, i + 1);
        r.lengthCm = parsedCentimorgans(cells[5], name, i + 1);
        r.stage = std::string(cells[7]);
        if (shared) {
            // Its evidence is the detector's: kept as written, the p-value's
            // columns before it recomputed.
            const std::size_t columns = evidence + 6 + (fittedColumns ? fields(kFittedHeader).size() - 1 : 0);
            // With twelve common columns this is 18, or 22 with the fitted block. The 1 is taken
            // off because kFittedHeader opens with a tab, so fields() returns an empty cell in
            // front of its four names.
            if (cells.size() != columns) {
                throw InputError(name, line, "expected " + std::to_string(columns) +
                                                 " tab-separated fields (the shared detector's regions table)");
            }
            double* parts[] = {&r.lod, &r.affectedLod, &r.unaffectedLod, &r.searchLod};
            for (std::size_t k = 0; k < 4; ++k) {
                if (!parseReal(cells[evidence + k], *parts[k]) || !std::isfinite(*parts[k])) {
                    throw InputError(name, line, "expected a LOD in column " + std::to_string(evidence + k + 1) +
                                                     ", got " + varnock::quoted(std::string(cells[evidence + k])));
                }
            }
            int count = 0;
            if (!parseInt(cells[evidence + 4], count) || count < 0) {
                throw InputError(name, line, "expected the number of sharers in column " +
                                                 std::to_string(evidence + 5));
            }
            r.shared = true;
            if (cells[evidence + 5] != "NA") {
                for (auto id : fields(cells[evidence + 5], ',')) r.sharers.emplace_back(id);
            }
            // A list that names sharers must have as many as the count says; NA beside a positive
            // count passes, as there are no names to compare.
            if (!r.sharers.empty() && static_cast<int>(r.sharers.size()) != count) {
                throw InputError(name, line, "the sharers listed disagree with their number");
            }
        }
        if (r.startBp > r.endBp || r.startCm > r.endCm) {
            throw InputError(name, line, "the region ends before it starts (expected start <= end)");
        }
        // The table is longest first: the first region is the one reports
        // call the longest.
        if (!out.empty() && r.lengthCm > out.back().lengthCm) {
            throw InputError(name, line, "a region longer than the one before it (expected the table varnock "
                                         "writes, longest first)");
        }
        // Numbers chromosomes by first appearance, not by genome order: rows on 7, 2 and 7 get 0,
        // 1 and 0. emplace returns the entry already there when the name is known.
        r.chromosomeIndex = order.emplace(r.chromosome, static_cast<int>(order.size())).first->second;
        out.push_back(std::move(r));
    }
    return out;
}

std::string thresholdsTable(const NullSet& null) {
    std::string out = "level\tthreshold_cM\tchance_regions_per_genome\tnull_genomes\n";
    // Example: with 50 null genomes the 0.05 row has m = floor(2.55) - 1 = 1, the second longest,
    // while 0.01 gives -1 and prints NA. It takes 99 genomes for a 0.01 length.
    for (double level : {0.05, 0.01}) {
        const Threshold t = thresholdFor(level, null);
        out += general(level) + "\t" + (t.lengthCm ? fixed4(*t.lengthCm) : "NA") + "\t" +
               (t.lengthCm ? general(t.chancePerGenome) : "NA") + "\t" + std::to_string(null.genomes.size()) + "\n";
    }
    // The field's two lengths, after the levels: genome-wide significant
    // (exceeded by the longest region of 5 % of null genomes) and suggestive
    // (one chance region per genome).
    const NullEvidence evidence(null);
    // The significant row and the 0.05 row follow different rules and can differ: at 1000 genomes
    // the first takes the 51st longest, the second, from floor(50.05) - 1 = 49, the 50th.
    for (const auto& [row, t] : {std::pair{"significant", evidence.significant()}, {"suggestive", evidence.suggestive()}}) {
        out += std::string(row) + "\t" + (t.lengthCm ? fixed4(*t.lengthCm) : "NA") + "\t" +
               (t.lengthCm ? general(t.chancePerGenome) : "NA") + "\t" + std::to_string(null.genomes.size()) + "\n";
    }
    return out;
}

}  // namespace varnock

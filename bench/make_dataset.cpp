// varnock-make-dataset: writes a large, complete input directory for timing
// whole runs across panel sizes. Every output haplotype is a mosaic of the
// source directory's real haplotypes (runs of SNPs copied from one source
// haplotype, then another), with rare point mutations; beyond the source's
// SNP count the source rows are tiled along the chromosome, so positions,
// map and identifiers keep the shape of real data at any size.
//
// The source panel is held in memory (one byte per allele); the output is
// streamed, since 5,000 haplotypes over 1,000,000 SNPs is a 10 GB file.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <CLI/CLI.hpp>

#include "state/random.h"

#include "pipeline/pipeline.h"
#include "state/errors.h"
#include "state/loaders.h"
#include "state/text_io.h"

namespace fs = std::filesystem;
using namespace varnock;

namespace {

constexpr const char* kProgram = "varnock-make-dataset";

struct Options {
    std::string source;
    std::string outdir;
    long long haplotypes = 0;
    long long snps = 0;
    std::uint64_t seed = 1;
    double switchMean = 2000;
    double mutationRate = 1e-4;
    std::string reference = "copy";
    bool quiet = false;
};

// ---- Random numbers -------------------------------------------------------

/// The store's 64-bit generator (xoshiro256** seeded through splitmix64): the
/// same stream on every platform and standard library, so a seed names one
/// dataset for good.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : fine_(seed) {}
    std::uint64_t next() { return fine_.next(); }
    /// Uniform in (0, 1]: never 0, so its logarithm is finite.
    double open01() { return static_cast<double>((next() >> 11) + 1) * 0x1.0p-53; }
    /// Uniform in [0, n).
    std::uint32_t below(std::uint32_t n) {
        return static_cast<std::uint32_t>((static_cast<unsigned __int128>(next()) * n) >> 64);
    }
    /// Failures before the first success of a trial with success probability
    /// `logFail` = log(1 - p) < 0; capped far beyond any dataset.
    std::uint64_t geometric(double logFail) {
        const double k = std::floor(std::log(open01()) / logFail);
        return k < 0x1.0p62 ? static_cast<std::uint64_t>(k) : std::uint64_t{1} << 62;
    }

private:
    FineRandom fine_;
};

// ---- The source directory -------------------------------------------------

struct Source {
    std::string panelHeader;  ///< the first two header names ("rsID position_b36")
    std::string mapHeader;    ///< the map's header line, kept as it is
    std::string rsIdText;     ///< every rsID, back to back
    std::vector<std::uint32_t> rsIdEnd;
    std::vector<int> positions;
    std::vector<double> cM;   ///< each SNP's map position, interpolated from the map
    std::size_t haplotypes = 0;
    std::vector<char> alleles;  ///< row-major: SNP r's alleles at [r * haplotypes, ...)
    /// Per SNP, what a mutation turns an allele into: `other[r][0]` becomes
    /// `other[r][1]`, anything else becomes `other[r][0]`.
    std::vector<std::array<char, 2>> other;
    std::string pedigree;
    std::string children;

    std::size_t snps() const { return positions.size(); }
    std::string_view rsId(std::size_t r) const {
        const std::uint32_t begin = r == 0 ? 0 : rsIdEnd[r - 1];
        return std::string_view(rsIdText).substr(begin, rsIdEnd[r] - begin);
    }
};

/// The allele a new mutation brings to a SNP that has only one in the source:
/// a transition (A<->G, C<->T), the commonest point mutation; 0<->1 for
/// panels coded as digits. Other letters have no partner and stay unchanged.
char newAllele(char a) {
    switch (a) {
        case 'A': return 'G';
        case 'G': return 'A';
        case 'C': return 'T';
        case 'T': return 'C';
        case 'a': return 'g';
        case 'g': return 'a';
        case 'c': return 't';
        case 't': return 'c';
        case '0': return '1';
        case '1': return '0';
        default: return a;
    }
}

void readPanel(Source& source, const std::string& path) {
    LineReader reader(path);
    std::string_view line;
    if (!reader.next(line)) reader.fail("the file is empty, expected a header line and one line per SNP");
    requireHeader(reader, line, 1);
    {
        Tokenizer tokens(line);
        std::string_view id, position, name;
        if (!tokens.next(id) || !tokens.next(position)) {
            reader.fail("expected a header line: two column names (rsID position), then one name per haplotype");
        }
        source.panelHeader = std::string(id) + ' ' + std::string(position);
        while (tokens.next(name)) ++source.haplotypes;
    }
    const std::size_t h = source.haplotypes;
    if (h == 0) reader.fail("the header names no haplotype column, expected: rsID position name_A name_B ...");

    std::unordered_map<std::string, long> firstLine;
    while (reader.next(line)) {
        if (isBlankLine(line)) break;  // an empty line ends the table, as varnock reads it
        Tokenizer tokens(line);
        std::string_view rsId, position;
        tokens.next(rsId);
        int pos = 0;
        if (!tokens.next(position)) reader.fail("expected an SNP identifier and a position, found only " + quoted(rsId));
        if (!parseInt(position, pos) || pos < 0) {
            reader.fail("expected a base-pair position, got " + quoted(position) + kPositionRange);
        }
        if (!source.positions.empty() && pos < source.positions.back()) {
            reader.fail("position " + std::to_string(pos) + " lies before the previous SNP's " +
                        std::to_string(source.positions.back()) + ", expected the SNPs in increasing position order");
        }
        // Tiles tell their copies apart by a suffix; that only keeps the
        // identifiers unique when the source's are.
        if (auto [at, fresh] = firstLine.emplace(rsId, reader.lineNumber()); !fresh) {
            reader.fail("SNP identifier " + quoted(rsId) + " is already used on line " + std::to_string(at->second) +
                        ", expected unique identifiers");
        }
        const std::size_t row = source.alleles.size();
        source.alleles.resize(row + h);
        char* alleles = source.alleles.data() + row;
        const std::size_t found = tokens.firstLetters(h, alleles);
        if (found < h || tokens.skip(1)) {
            std::size_t total = 0;
            for (Tokenizer all(line); all.skip(1);) ++total;
            reader.fail("expected " + std::to_string(h) + " alleles (one per haplotype named in the header), found " +
                        std::to_string(total - 2));
        }
        std::array<char, 2> pair{alleles[0], alleles[0]};
        for (std::size_t j = 0; j < h; ++j) {
            const auto c = static_cast<unsigned char>(alleles[j]);
            if (c <= 0x20 || c >= 0x7f) {
                reader.fail("expected allele letters, got a token starting with byte " +
                            quoted(std::string_view(alleles + j, 1)) + " for haplotype " + std::to_string(j + 1));
            }
            if (pair[1] == pair[0] && alleles[j] != pair[0]) pair[1] = alleles[j];
        }
        if (pair[1] == pair[0]) pair[1] = newAllele(pair[0]);
        source.other.push_back(pair);
        source.rsIdText.append(rsId);
        source.rsIdEnd.push_back(static_cast<std::uint32_t>(source.rsIdText.size()));
        source.positions.push_back(pos);
    }
    if (source.positions.empty()) reader.fail("no SNP lines after the header");
}

/// Gives every source SNP a map position, interpolated between the map lines
/// around it (the first or last line's value outside the map), so a map with
/// its own set of positions serves as well as one with a line per SNP.
void readMap(Source& source, const std::string& path) {
    LineReader reader(path);
    std::string_view line;
    if (!reader.next(line)) reader.fail("the file is empty, expected a header line and lines of: position rate cM");
    requireHeader(reader, line, 0);
    source.mapHeader = line;
    std::vector<MapLine> map;
    while (reader.next(line)) {
        if (isBlankLine(line)) continue;
        map.push_back(parseMapLine(reader, line, map.empty() ? nullptr : &map.back()));
    }
    if (map.empty()) reader.fail("no map lines after the header, expected lines of: position rate cM");

    source.cM.reserve(source.snps());
    std::size_t k = 0;  // first map line at or after the SNP
    for (const int pos : source.positions) {
        while (k < map.size() && map[k].position < pos) ++k;
        double value;
        if (k == map.size()) {
            value = map.back().cM;
        } else if (k == 0 || map[k].position == pos) {
            value = map[k].cM;
        } else {
            const MapLine& before = map[k - 1];
            const double t = double(pos - before.position) / double(map[k].position - before.position);
            value = before.cM + t * (map[k].cM - before.cM);
        }
        source.cM.push_back(value);
    }
}

std::string readSmallFile(const std::string& path) {
    LineReader check(path);  // refuses a missing file, a directory or a device with the usual message
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in.good() && !in.eof()) throw InputError(path, 0, "read failed");
    return text.str();
}

Source readSource(const std::string& dir) {
    Source source;
    const auto file = [&](const char* name) { return (fs::path(dir) / name).string(); };
    source.pedigree = readSmallFile(file(kPedigreeFile));
    source.children = readSmallFile(file(kChildrenFile));
    readPanel(source, file(kPanelHaplotypeFile));
    readMap(source, file(kGeneticMapFile));
    return source;
}

// ---- Tiling ---------------------------------------------------------------

/// Where output SNP i lies: source row i mod S, shifted by whole tiles. Each
/// tile starts one average SNP spacing after the previous one ends, on the
/// map too, so the seam looks like any other pair of neighbouring SNPs rather
/// than a recombination hot spot.
struct Tiling {
    std::size_t rows = 0;
    long long period = 0;   ///< base pairs from one tile to the next
    double cMPeriod = 0;    ///< cM from one tile to the next

    explicit Tiling(const Source& source) : rows(source.snps()) {
        const long long span = source.positions.back() - source.positions.front();
        const double cMSpan = source.cM.back() - source.cM.front();
        const long long spacing = rows > 1 ? std::max(1LL, std::llround(double(span) / double(rows - 1))) : 1000;
        period = span + spacing;
        cMPeriod = cMSpan + (rows > 1 ? cMSpan / double(rows - 1) : 0.0);
    }
    std::size_t row(std::uint64_t i) const { return static_cast<std::size_t>(i % rows); }
    std::uint64_t tile(std::uint64_t i) const { return i / rows; }
    long long position(const Source& s, std::uint64_t i) const {
        return s.positions[row(i)] + static_cast<long long>(tile(i)) * period;
    }
    double cM(const Source& s, std::uint64_t i) const { return s.cM[row(i)] + double(tile(i)) * cMPeriod; }
};

/// The suffix that marks the copies in tile K > 0: "_t" then K, with more
/// t's while some source identifier already reads as another's copy (a
/// source that was itself made by tiling holds both "rs1" and "rs1_t4").
/// Copies in different tiles never clash: the digits after the marker differ.
std::string tileMarker(const Source& source, std::uint64_t tiles) {
    std::unordered_set<std::string_view> names;
    for (std::size_t r = 0; r < source.snps(); ++r) names.insert(source.rsId(r));
    for (std::string marker = "_t";; marker += 't') {
        const bool clash = std::any_of(names.begin(), names.end(), [&](std::string_view name) {
            const std::size_t digits = name.size() - (name.find_last_not_of("0123456789") + 1);
            if (digits == 0 || name[name.size() - digits] == '0') return false;  // tile numbers have no leading 0
            std::uint64_t tile = 0;
            std::from_chars(name.data() + name.size() - digits, name.data() + name.size(), tile);
            std::string_view stem = name.substr(0, name.size() - digits);
            if (tile == 0 || tile >= tiles || !stem.ends_with(marker)) return false;
            return names.contains(stem.substr(0, stem.size() - marker.size()));
        });
        if (!clash) return marker;
    }
}

// ---- Output ---------------------------------------------------------------

void appendFixed(std::string& out, double value) {
    char text[64];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    (void)ec;
    out.append(text, end);
}

/// Writes `text` as `path` through a temporary file.
void writeWhole(const std::string& path, const std::string& text) {
    OutputFile out(path);
    out.write(text);
    out.commit();
}

void writeMap(const Source& source, const Tiling& tiling, std::uint64_t snps, const std::string& path) {
    OutputFile out(path);
    std::string& buffer = out.buffer();
    buffer.append(source.mapHeader).push_back('\n');
    double last = 0;
    for (std::uint64_t i = 0; i < snps; ++i) {
        const long long position = tiling.position(source, i);
        // Rounding may not let a value fall below its predecessor's.
        const double value = i == 0 ? tiling.cM(source, i) : std::max(last, tiling.cM(source, i));
        // The rate column (cM/Mb up to the next SNP) is not read by varnock,
        // but stays consistent with the cM column for other tools.
        double rate = 0;
        if (i + 1 < snps) {
            const long long gap = tiling.position(source, i + 1) - position;
            if (gap > 0) rate = std::max(0.0, tiling.cM(source, i + 1) - value) / double(gap) * 1e6;
        }
        appendInt(buffer, position);
        buffer.push_back(' ');
        appendFixed(buffer, rate);
        buffer.push_back(' ');
        appendFixed(buffer, value);
        buffer.push_back('\n');
        last = value;
        out.maybeFlush();
    }
    out.commit();
}

/// Prints a progress line at every tenth of the panel's rows.
class Progress {
public:
    Progress(std::uint64_t total, bool quiet) : total_(total), quiet_(quiet), start_(Clock::now()) {}
    void update(std::uint64_t done, std::uint64_t bytes) {
        if (quiet_ || done * 10 < total_ * nextTenth_ || nextTenth_ > 9) return;
        while (nextTenth_ <= 9 && done * 10 >= total_ * nextTenth_) ++nextTenth_;
        std::fprintf(stderr, "%s: %3d%% (%llu of %llu SNPs, %.0f MB, %.1f s)\n", kProgram,
                     int(done * 100 / total_), static_cast<unsigned long long>(done),
                     static_cast<unsigned long long>(total_), double(bytes) / 1e6, seconds());
    }
    double seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

private:
    using Clock = std::chrono::steady_clock;
    std::uint64_t total_;
    bool quiet_;
    Clock::time_point start_;
    int nextTenth_ = 1;
};

/// Writes the haplotype panel, and the same bytes to the reference panel when
/// `reference` is given. Returns the bytes of one panel.
std::uint64_t writePanel(const Source& source, const Tiling& tiling, std::string_view marker, const Options& options,
                         OutputFile& panel, OutputFile* reference) {
    const std::size_t n = static_cast<std::size_t>(options.haplotypes);
    const std::uint64_t snps = static_cast<std::uint64_t>(options.snps);
    const std::size_t h = source.haplotypes;
    std::uint64_t bytes = 0;
    const auto emit = [&](std::string_view text) {
        panel.write(text);
        if (reference) reference->write(text);
        bytes += text.size();
    };

    std::string header = source.panelHeader;
    const std::size_t width = std::max<std::size_t>(5, std::to_string(n / 2).size());
    for (std::size_t person = 1; person <= n / 2; ++person) {
        std::string number = std::to_string(person);
        number.insert(0, width - number.size(), '0');
        header += " gen" + number + "_A gen" + number + "_B";
    }
    header += '\n';
    emit(header);

    // Separate streams, so the mosaic stays the same whatever the mutation
    // rate: datasets that differ only in mutations can be compared.
    Rng switches(options.seed * 2 + 0);
    Rng mutations(options.seed * 2 + 1);
    // A mean of 1 gives log(0) = -inf, and so runs of exactly one SNP.
    const double switchLog = std::log1p(-1.0 / options.switchMean);
    const auto runLength = [&] { return 1 + switches.geometric(switchLog); };
    const auto otherHaplotype = [&](std::uint32_t current) {
        if (h < 2) return current;
        const std::uint32_t pick = switches.below(static_cast<std::uint32_t>(h - 1));
        return pick >= current ? pick + 1 : pick;
    };
    std::vector<std::uint32_t> from(n);
    std::vector<std::uint64_t> left(n);  // SNPs still to copy from `from` before a switch
    for (std::size_t j = 0; j < n; ++j) {
        from[j] = switches.below(static_cast<std::uint32_t>(h));
        left[j] = runLength();
    }
    // Mutations are placed by the gap to the next one along the whole
    // stream of output alleles, one draw per mutation rather than per allele.
    const bool mutate = options.mutationRate > 0;
    const double mutationLog = std::log1p(-options.mutationRate);  // -inf at rate 1: every allele
    const auto gap = [&] { return mutations.geometric(mutationLog); };
    std::uint64_t nextMutation = mutate ? gap() : UINT64_MAX;

    // One line's alleles with their separators: the spaces are written once.
    std::string body(2 * n + 1, ' ');
    body.back() = '\n';
    std::string prefix;
    Progress progress(snps, options.quiet);
    for (std::uint64_t i = 0; i < snps; ++i) {
        const std::size_t r = tiling.row(i);
        const char* row = source.alleles.data() + r * h;
        char* out = body.data() + 1;
        for (std::size_t j = 0; j < n; ++j) {
            if (left[j] == 0) {
                from[j] = otherHaplotype(from[j]);
                left[j] = runLength();
            }
            --left[j];
            out[2 * j] = row[from[j]];
        }
        const std::uint64_t rowStart = i * n;
        while (nextMutation - rowStart < n) {
            char& allele = out[2 * (nextMutation - rowStart)];
            const auto& pair = source.other[r];
            allele = allele == pair[0] ? pair[1] : pair[0];
            nextMutation += 1 + gap();
        }
        prefix.assign(source.rsId(r));
        if (const std::uint64_t tile = tiling.tile(i); tile > 0) {
            prefix += marker;
            appendInt(prefix, static_cast<long long>(tile));
        }
        prefix.push_back(' ');
        appendInt(prefix, tiling.position(source, i));
        emit(prefix);
        emit(body);
        progress.update(i + 1, bytes);
    }
    return bytes;
}

/// A symbolic link `path` -> `target`, put in place by renaming, like the
/// files: an interrupted run never leaves a half-made name behind.
void writeLink(const std::string& target, const std::string& path) {
    const std::string part = path + ".part";
    const SignalRemoval removal(part);
    std::error_code ignored;
    fs::remove(part, ignored);
    std::error_code error;
    fs::create_symlink(target, part, error);
    if (!error) fs::rename(part, path, error);
    if (error) throw OutputError(path, error.message());
}

int generate(const Options& options) {
    const auto reading = std::chrono::steady_clock::now();
    Source source = readSource(options.source);
    if (!options.quiet) {
        std::fprintf(stderr, "%s: read %s: %zu haplotypes x %zu SNPs in %.1f s\n", kProgram, options.source.c_str(),
                     source.haplotypes, source.snps(),
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - reading).count());
    }
    const Tiling tiling(source);
    const auto snps = static_cast<std::uint64_t>(options.snps);
    if (tiling.position(source, snps - 1) > INT_MAX) {
        throw Error("--snps " + std::to_string(snps) + " needs " + std::to_string(tiling.tile(snps - 1) + 1) +
                    " tiles of the source's " + std::to_string(source.snps()) +
                    " SNPs, whose positions would pass 2147483647, the largest position varnock reads; "
                    "ask for fewer SNPs");
    }

    const std::uint64_t tiles = tiling.tile(snps - 1) + 1;
    const std::string marker = tileMarker(source, tiles);
    if (marker != "_t" && !options.quiet) {
        std::fprintf(stderr, "%s: source identifiers already end in _t and a tile number; copies are marked %sK\n",
                     kProgram, marker.c_str());
    }

    std::error_code error;
    fs::create_directories(options.outdir, error);
    if (error) throw OutputError(options.outdir, error.message());
    if (fs::equivalent(options.source, options.outdir, error)) {
        throw Error("the output directory " + options.outdir + " is the source directory, expected another one");
    }
    const auto file = [&](const char* name) { return (fs::path(options.outdir) / name).string(); };

    const auto start = std::chrono::steady_clock::now();
    writeWhole(file(kPedigreeFile), source.pedigree);
    writeWhole(file(kChildrenFile), source.children);
    writeMap(source, tiling, snps, file(kGeneticMapFile));
    const bool link = options.reference == "link";
    OutputFile panel(file(kPanelHaplotypeFile));
    std::optional<OutputFile> reference;
    if (!link) reference.emplace(file(kReferencePanelFile));
    const std::uint64_t bytes =
        writePanel(source, tiling, marker, options, panel, reference ? &*reference : nullptr);
    panel.commit();
    if (reference) reference->commit();
    if (link) writeLink(kPanelHaplotypeFile, file(kReferencePanelFile));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    const double written = double(bytes) * (link ? 1 : 2);
    std::fprintf(stderr,
                 "%s: wrote %s: %lld haplotypes x %llu SNPs (%llu tile%s of %zu source SNPs); %s %.1f MB%s; "
                 "%.1f s, %.0f MB/s\n",
                 kProgram, options.outdir.c_str(), options.haplotypes, static_cast<unsigned long long>(snps),
                 static_cast<unsigned long long>(tiles), tiles == 1 ? "" : "s", source.snps(), kPanelHaplotypeFile,
                 double(bytes) / 1e6, link ? " (reference panel linked to it)" : " (and as much again for the reference copy)",
                 seconds, written / 1e6 / std::max(seconds, 1e-9));
    return 0;
}

/// Values CLI11 would take but the generator cannot use; false after saying why.
bool checkOptions(const Options& o) {
    const auto refuse = [](const std::string& message) {
        std::fprintf(stderr, "%s: error: %s\n", kProgram, message.c_str());
        return false;
    };
    // The upper bound only stops a mistyped count from writing terabytes.
    if (o.haplotypes < 340 || o.haplotypes % 2 != 0 || o.haplotypes > 10'000'000) {
        return refuse("--haplotypes " + std::to_string(o.haplotypes) +
                      ": expected an even number from 340 to 10000000 (two per individual; varnock draws the "
                      "founders among the first 170 individuals)");
    }
    if (o.snps < 1 || o.snps > INT_MAX) {
        return refuse("--snps " + std::to_string(o.snps) + ": expected a count from 1 to 2147483647");
    }
    if (!(o.switchMean >= 1) || !std::isfinite(o.switchMean)) {
        return refuse("--switch-mean: expected a mean run length of at least 1 SNP");
    }
    if (!(o.mutationRate >= 0 && o.mutationRate <= 1)) {
        return refuse("--mutation-rate: expected a probability from 0 to 1");
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    CLI::App app{"Writes a complete varnock input directory of any size whose haplotypes are mosaics of a source "
                 "directory's real haplotypes, for timing whole runs."};
    app.name(kProgram);
    app.add_option("--source", options.source,
                   "directory in varnock's input layout to draw haplotypes, positions and map from")
        ->required()
        ->check(CLI::ExistingDirectory);
    app.add_option("--haplotypes", options.haplotypes, "haplotype columns to write: even, at least 340")->required();
    app.add_option("--snps", options.snps, "SNP rows to write; the source's rows are tiled past its own count")
        ->required();
    app.add_option("--seed", options.seed, "seed of the generator: the same seed writes the same bytes (default 1)");
    app.add_option("--switch-mean", options.switchMean,
                   "mean length, in SNPs, of a run copied from one source haplotype (default 2000)");
    app.add_option("--mutation-rate", options.mutationRate,
                   "probability that an allele is flipped to the SNP's other allele (default 0.0001)");
    app.add_option("--reference", options.reference,
                   "reference panel: a byte-identical copy of haplotype.phased, or a symbolic link to it "
                   "(default copy)")
        ->check(CLI::IsMember({"copy", "link"}));
    app.add_flag("--quiet", options.quiet, "no progress lines, only the closing summary");
    app.add_option("OUTDIR", options.outdir, "directory to write the five input files into (made if missing)")
        ->required();
    app.footer(
        "Writes pedigree.ped and children.ped (copied), haplotype.phased, genetic_map.txt and the reference panel.\n"
        "Exit status: 0 done, 2 bad usage, bad input (file and line named) or a file that could not be written.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    if (!checkOptions(options)) return 2;

    // A file-size limit must fail the write with a message, not kill us.
    std::signal(SIGXFSZ, SIG_IGN);
    // A run stopped with Ctrl-C may otherwise leave gigabytes of temporaries.
    removeTemporariesOnSignal();
    try {
        return generate(options);
    } catch (const Error& e) {
        std::fprintf(stderr, "%s: error: %s\n", kProgram, e.what());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: error: out of memory\n", kProgram);
    }
    return 2;
}

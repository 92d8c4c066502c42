#include "prepare/prepare.h"
#include "prepare/chromosome.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <sstream>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include "prepare/genetic_map.h"
#include "prepare/panel.h"
#include "state/result_set.h"
#include "state/results_lock.h"
#include "state/errors.h"
#include "state/loaders.h"
#include "state/text_io.h"
#include "state/version.h"

namespace varnock {

namespace {

using namespace prepare;

/// The varnock reference panel file; it must hold the very panel of
/// haplotype.phased, since founders are drawn from it and removed by column.
constexpr const char* kReferencePanelFile = "hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased";

struct Arguments {
    PanelOptions panel;
    std::string map;
    std::string mapFormat = "auto";
    std::string samples;
    std::string samplesFile;
    std::string region;
    std::string out = ".";
    std::string genome;  ///< a genome directory to write, one subdirectory per chromosome
    bool quiet = false;
};

bool parsePosition(std::string_view text, long long& value) {
    std::string digits;
    for (char c : text) {
        if (c != ',' && c != '_') digits += c;  // 1,000,000 reads as 1000000
    }
    return parseWhole(digits, value) && value >= 0;
}

/// "FROM-TO", "CHR:FROM-TO", "FROM-" or "-TO", inclusive.
void parseRegion(const std::string& text, PanelOptions& panel) {
    std::string_view rest = text;
    if (auto colon = rest.rfind(':'); colon != std::string_view::npos) {
        const std::string chromosome(rest.substr(0, colon));
        if (!panel.chromosome.empty() && panel.chromosome != chromosome) {
            throw Error("--region names chromosome " + chromosome + " but --chrom is " + panel.chromosome);
        }
        panel.chromosome = chromosome;
        rest.remove_prefix(colon + 1);
    }
    const auto dash = rest.find('-');
    const std::string_view from = rest.substr(0, dash);
    const std::string_view to = dash == std::string_view::npos ? std::string_view{} : rest.substr(dash + 1);
    const bool fromOk = from.empty() || parsePosition(from, panel.from);
    const bool toOk = to.empty() || parsePosition(to, panel.to);
    if (dash == std::string_view::npos || !fromOk || !toOk || (from.empty() && to.empty()) ||
        panel.from > panel.to) {
        throw Error("--region expects FROM-TO in base pairs (FROM <= TO, either may be left out), got " +
                    varnock::quoted(text));
    }
}

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        if (comma > start) names.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return names;
}

std::string footer() {
    return "Writes into DIR: haplotype.phased and " + std::string(kReferencePanelFile) +
           " (the same panel, HapMap phased layout), genetic_map.txt (one line per panel SNP, the genetic "
           "position interpolated from the map; from a map with male and female columns, their mean, with "
           "genetic_map_male.txt and genetic_map_female.txt beside it) and chromosome.txt (the chromosome's "
           "name, for the coordinates of varnock's outputs). Keeps biallelic SNPs with single-letter alleles and phased, "
           "non-missing genotypes in every chosen sample; standard error tells how many records were dropped "
           "and why.\n"
           "Example: varnock prepare --vcf reference.vcf.gz --map chr20.b37.gmap.gz --out data";
}

/// Every input is read in one pass, so one stream cannot feed two of them:
/// refuses two inputs on standard input ("-", or a name of it such as
/// /dev/stdin) or on the same pipe.
void checkOneReaderPerStream(const Arguments& a) {
    struct Input {
        const char* option;
        const std::string& path;
        struct stat info {};
    };
    std::vector<Input> inputs;
    for (const auto& [option, path] : {std::pair<const char*, const std::string&>{"--vcf", a.panel.vcf},
                                       {"--haps", a.panel.haps},
                                       {"--sample", a.panel.sample},
                                       {"--samples-file", a.samplesFile},
                                       {"--map", a.map}}) {
        if (path.empty()) continue;
        Input input{option, path};
        const int got = path == "-" ? ::fstat(STDIN_FILENO, &input.info) : ::stat(path.c_str(), &input.info);
        if (got != 0) continue;  // its reader names the file that cannot be opened
        for (const Input& before : inputs) {
            if (path == "-" && before.path == "-") {
                throw Error(std::string("only one input can be read from standard input ('-'), but ") +
                            before.option + " and " + option + " both name it");
            }
            // A regular file can be read twice; a pipe or terminal only once.
            if (!S_ISREG(input.info.st_mode) && input.info.st_dev == before.info.st_dev &&
                input.info.st_ino == before.info.st_ino) {
                throw Error(std::string(before.option) + " " + before.path + " and " + option + " " + path +
                            " are the same stream (standard input or a pipe), which can be read only once");
            }
        }
        inputs.push_back(input);
    }
}

/// Declares what one conversion reads and writes on `set`.
void declareConversion(ResultSet& set, const Arguments& a) {
    for (const auto& [option, path] : {std::pair<const char*, const std::string&>{"--vcf", a.panel.vcf},
                                       {"--haps", a.panel.haps},
                                       {"--sample", a.panel.sample},
                                       {"--samples-file", a.samplesFile},
                                       {"--map", a.map}}) {
        if (path != "-") set.input(option, path);
    }
    const std::filesystem::path dir(a.out);
    for (const char* name :
         {kPanelHaplotypeFile, kReferencePanelFile, kGeneticMapFile, kChromosomeFile, kMaleMapFile, kFemaleMapFile}) {
        set.output("the result file", (dir / name).string());
    }
}

/// One chromosome's conversion into a.out, as members of `set`; the caller
/// switches the set.
int convert(const Arguments& a, ResultSet& set) {
    PanelOptions panel = a.panel;
    if (!a.samples.empty()) panel.samples.names = splitList(a.samples);
    if (!a.samplesFile.empty()) panel.samples.names = readSampleList(a.samplesFile);
    if (!a.region.empty()) parseRegion(a.region, panel);
    const MapLayout requested = *parseMapLayout(a.mapFormat);
    // Settle the map layout before the long panel pass, so a map that cannot
    // be read fails at once. The map stays open: what was read to tell its
    // layout is not read again, which a pipe would not allow.
    std::optional<MapSource> mapSource;
    if (requested == MapLayout::Auto) mapSource.emplace(a.map, requested);

    const std::filesystem::path dir(a.out);
    OutputFile& haplotypes = set.open((dir / kPanelHaplotypeFile).string());
    OutputFile& reference = set.open((dir / kReferencePanelFile).string());
    OutputFile& map = set.open((dir / kGeneticMapFile).string());
    OutputFile& chromosome = set.open((dir / kChromosomeFile).string());

    const PanelSummary summary = convertPanel(panel, [&](std::string_view line) {
        for (OutputFile* out : {&haplotypes, &reference}) {
            out->buffer().append(line);
            out->buffer() += '\n';
            out->maybeFlush();
        }
    });
    std::ostringstream silenced;
    std::ostream& info = a.quiet ? static_cast<std::ostream&>(silenced) : std::cerr;
    info << "varnock prepare: " << summary.source << ": " << summary.samples << " samples, chromosome "
              << summary.chromosome << "; " << describe(summary) << '\n';

    if (!mapSource) mapSource.emplace(a.map, requested);
    const PlacedMap placed = placeMap(*mapSource, summary.chromosome, summary.positions);
    info << "varnock prepare: " << a.map << ": " << layoutName(placed.layout) << ", " << placed.points
              << " points at " << placed.first << "-" << placed.last << "; " << placed.before
              << " SNPs before its first point and " << placed.after
              << " after its last take the end value\n";
    if (const double rate = averageRate(placed);
        rate >= 0 && (rate < kMinPlausibleRate || rate > kMaxPlausibleRate)) {
        std::cerr << "varnock prepare: warning: " << a.map << ": the map implies an average of " << rate
                  << " cM/Mb over its span " << placed.first << "-" << placed.last << ", outside the plausible "
                  << kMinPlausibleRate << " to " << kMaxPlausibleRate
                  << " cM/Mb (is the genetic position in the unit its layout expects: Morgans in a PLINK "
                     ".map/.bim, cM in the others?)\n";
    }
    if (placed.cM.front() == placed.cM.back()) {
        std::cerr << "varnock prepare: warning: " << a.map
                  << ": the genetic position is the same at every SNP, so no crossover can happen\n";
    }
    // A sex-specific map gives its two maps beside the sex-averaged one.
    const bool sexes = !placed.femaleCm.empty();
    if (sexes) {
        writeMap(set.open((dir / kMaleMapFile).string()), summary.positions, placed.cM);
        writeMap(set.open((dir / kFemaleMapFile).string()), summary.positions, placed.femaleCm);
        writeMap(map, summary.positions, sexAveraged(placed));
    } else {
        writeMap(map, summary.positions, placed.cM);
        // Sex-specific maps of an earlier conversion would be read with this
        // map: they go in the same switch.
        for (const char* name : {kMaleMapFile, kFemaleMapFile}) set.stale((dir / name).string());
    }
    // Spelled as the records spell it, so the BED and VCF files of a run name
    // it as the user's other files do.
    const std::string& name = summary.recordChromosome.empty() ? summary.chromosome : summary.recordChromosome;
    if (!isChromosomeName(name)) {
        throw InputError(summary.source, 0, "the chromosome's name " + varnock::quoted(name) +
                                                " holds spaces or control characters (expected a name such as chr20)");
    }
    chromosome.write(name + "\n");
    // Whole now: the set switches it with the rest (a genome's other
    // chromosomes), and its descriptors are given back meanwhile.
    for (OutputFile* out : {&haplotypes, &reference, &map, &chromosome}) out->close();
    info << "varnock prepare: wrote " << summary.kept << " SNPs x " << 2 * summary.samples
              << " haplotypes to " << haplotypes.path() << ", " << reference.path() << ", " << map.path()
              << " and " << chromosome.path() << '\n';
    return 0;
}

/// Creates `dir` and takes its results lock: a run reading these files, or
/// another conversion, would see a mix of two panels and maps.
std::unique_ptr<ResultsLock> lockOutput(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) throw OutputError(dir, "cannot create the directory: " + ec.message());
    return std::make_unique<ResultsLock>(dir, "run again when it has ended");
}

/// prepare into one directory: the panel, the map and the chromosome's name
/// as one set, so a signal or a failed write leaves the earlier panel and
/// map together, never this panel with that map.
int convertOne(const Arguments& a) {
    checkOneReaderPerStream(a);
    const auto lock = lockOutput(a.out);
    ResultSet set(a.out);
    declareConversion(set, a);
    set.check();
    if (const int status = convert(a, set); status != 0) return status;
    set.commit();
    return 0;
}

/// prepare --genome: one conversion per chromosome of the VCF (or of
/// --chrom A,B,...), each into its own subdirectory.
int convertGenome(const Arguments& a) {
    if (a.panel.vcf.empty() || a.panel.vcf == "-") {
        throw Error("--genome reads the panel once per chromosome: give it as a VCF/BCF file (--vcf FILE)");
    }
    if (!a.region.empty()) throw Error("--region keeps a stretch of one chromosome; it does not go with --genome");
    std::vector<std::string> chromosomes;
    if (!a.panel.chromosome.empty()) {
        chromosomes = splitList(a.panel.chromosome);
    } else {
        chromosomes = vcfChromosomes(a.panel.vcf);
    }
    if (chromosomes.empty()) throw InputError(a.panel.vcf, 0, "no record on any chromosome");
    for (const std::string& chromosome : chromosomes) {
        if (!isChromosomeName(chromosome) || chromosome.find('/') != std::string::npos || chromosome == "." ||
            chromosome == "..") {
            throw InputError(a.panel.vcf, 0, "the chromosome name " + varnock::quoted(chromosome) +
                                                 " cannot name a subdirectory (expected a name such as chr20)");
        }
    }
    // Every chromosome's inputs and targets are looked at before the first
    // is converted, and the genome is switched as one set: a chromosome that
    // fails leaves every chromosome's earlier files, never founders drawn
    // from one panel on some chromosomes and from another on the rest.
    std::vector<Arguments> each;
    for (const std::string& chromosome : chromosomes) {
        Arguments& one = each.emplace_back(a);
        one.panel.chromosome = chromosome;
        one.out = (std::filesystem::path(a.genome) / chromosome).string();
        one.map = chromosomeFile(a.map, chromosome);
        checkOneReaderPerStream(one);
        if (one.map != "-" && ::access(one.map.c_str(), R_OK) != 0) {
            throw InputError(one.map, 0, "cannot read the map of chromosome " + chromosome + ": " +
                                             std::strerror(errno) + " (nothing was converted)");
        }
    }
    std::vector<std::unique_ptr<ResultsLock>> locks;
    locks.push_back(lockOutput(a.genome));
    ResultSet set(a.genome);
    for (const Arguments& one : each) {
        locks.push_back(lockOutput(one.out));
        declareConversion(set, one);
    }
    set.check();
    for (const Arguments& one : each) {
        if (!a.quiet) {
            std::cerr << "varnock prepare: chromosome " << one.panel.chromosome << " into " << one.out << '\n';
        }
        if (const int status = convert(one, set); status != 0) return status;
    }
    set.commit();
    if (!a.quiet) {
        std::cerr << "varnock prepare: wrote a genome of " << chromosomes.size() << " chromosome"
                  << (chromosomes.size() == 1 ? "" : "s") << " to " << a.genome
                  << "; put the family's pedigree.ped and children.ped at its top\n";
    }
    return 0;
}

}  // namespace

int runPrepare(const std::vector<std::string>& args, const SharedPrepareOptions& shared) {
    Arguments a;
    CLI::App app{"varnock prepare: convert a phased panel and a genetic map into varnock's input files."};
    app.name("varnock prepare");
    app.set_version_flag("--version", std::string("varnock ") + versionString());
    if (shared.declare) shared.declare(app);
    auto* vcf = app.add_option("--vcf", a.panel.vcf, "phased VCF or BCF, plain or compressed ('-': standard input)");
    auto* haps = app.add_option("--haps", a.panel.haps, "phased haps file (chr id pos a0 a1 h h ...), may be gzipped");
    auto* sample = app.add_option("--sample", a.panel.sample, "the sample file that goes with --haps");
    app.add_option("--map", a.map,
                   "genetic map: pos chr cM, position rate cM, chr position rate cM, PLINK .map, or sex-specific "
                   "chr position male_cM female_cM (told by a header naming male and female columns, else "
                   "--map-format sex-specific)")
        ->required();
    app.add_option("--map-format", a.mapFormat, "layout of the map (default: auto, from header and columns)")
        ->check(CLI::IsMember({"auto", "shapeit", "eagle", "hapmap", "hapmap-chr", "plink", "sex-specific"}));
    auto* samples = app.add_option("--samples", a.samples, "comma-separated sample names, in output order");
    auto* samplesFile = app.add_option("--samples-file", a.samplesFile, "file of sample names, one per line");
    // Decimal only, as everywhere in varnock (CLI11 alone reads 010 as eight).
    auto* first = app.add_option("--first-samples", a.panel.samples.first, "keep the first N samples of the file")
                      ->transform(CLI::Validator(normalizeDecimal, ""))
                      ->check(CLI::PositiveNumber);
    app.add_option("--chrom", a.panel.chromosome, "chromosome to keep ('chr20' and '20' are the same; "
                                                  "default: that of the first record)");
    app.add_option("--region", a.region, "FROM-TO: keep SNPs at these base-pair positions (inclusive)");
    app.add_option("--out", a.out, "directory to write into (created if needed; default: current)");
    auto* genome = app.add_option("--genome", a.genome,
                                  "write a genome directory: one subdirectory per chromosome of the VCF (or of "
                                  "--chrom A,B,...), each as --out would be; --map is then one map with a "
                                  "chromosome column, or a file name with {chrom} in it, one map per chromosome");
    genome->excludes(haps);
    vcf->excludes(haps)->excludes(sample);
    haps->needs(sample);
    sample->needs(haps);
    samples->excludes(samplesFile)->excludes(first);
    samplesFile->excludes(first);
    app.footer(footer());

    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes the arguments reversed
    try {
        app.parse(reversed);
        if (a.panel.vcf.empty() && a.panel.haps.empty()) {
            throw CLI::RequiredError("one panel input: --vcf FILE, or --haps FILE --sample FILE");
        }
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    if (shared.quiet) a.quiet = shared.quiet();
    try {
        return a.genome.empty() ? convertOne(a) : convertGenome(a);
    } catch (...) {
        const ErrorReport report = describeError(std::current_exception());
        std::cerr << "varnock prepare: " << report.text << '\n';
        return report.status;
    }
}

}  // namespace varnock

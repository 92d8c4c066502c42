/*
 * Carries whole-genome runs from command-line options to files. One entry point scans a genome
 * directory through the engine, with or without a gene-dropped null; the other joins null slices
 * written by earlier runs and recomputes the evidence from their tables. Both bring their outcome
 * into GenomeResults, where a null that is present and not a slice counts as whole, and only a
 * whole null yields p-values and thresholds. Inputs and outputs are declared on a ResultSet and
 * checked, then written, then committed; where a results directory is locked, that comes before
 * its files are declared.
 */
#include "cli/genome.h"
#include "cli/families.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "cli/summary.h"
#include "state/result_set.h"
#include "cli/terminal.h"
#include "picture/evidence_picture.h"
#include "picture/genome_picture.h"
#include "picture/svg_text.h"
#include "picture/report.h"
#include "engine/evidence.h"
#include "engine/genome_run.h"
#include "engine/replicates.h"
#include "engine/shared_detector.h"
#include "export/family_vcf.h"
#include "engine/stage_chain.h"
#include "pipeline/bed.h"
#include "pipeline/pipeline.h"
#include "state/errors.h"
#include "state/fingerprint.h"
#include "state/loaders.h"
#include "state/pedigree_file.h"
#include "state/results_lock.h"
#include "state/text_io.h"
#include "state/version.h"

namespace varnock {

namespace {

// Numbers as the genome pictures print them.
std::string fixed(double v, int digits) { return fixedText(v, digits); }
std::string general(double v) { return generalText(v); }

/// A genome index of --null-seeds: digits only.
bool parseGenomeIndex(std::string_view text, long long& value) {
    // An empty side and a negative index both count as not parsed, so ":100" and "-5:10" end in
    // the one message nullRange gives.
    return !text.empty() && text.front() != '-' && parseWhole(text, value);
}

}  // namespace

// The range is half-open: --null 1000 gives {0, 1000} and --null-seeds 1000:2000 gives {1000,
// 2000}, genomes 1000 to 1999. With neither option set the empty text has no colon and the call
// throws, so ask nullWanted first.
std::pair<long long, long long> GenomeSettings::nullRange() const {
    if (null) return {0, *null};
    const auto colon = nullSeeds.find(':');
    long long first = 0, last = 0;
    // The missing colon must be tested first. With npos, colon + 1 wraps to 0 and the second
    // substr would take the whole text as B.
    if (colon == std::string::npos || !parseGenomeIndex(nullSeeds.substr(0, colon), first) ||
        !parseGenomeIndex(nullSeeds.substr(colon + 1), last) || first >= last) {
        throw Error("--null-seeds " + varnock::quoted(nullSeeds) +
                    ": expected A:B, the null genomes A to B-1 (A < B, e.g. 0:1000 and 1000:2000 for two slices)");
    }
    // As --null: a slice is held in memory, a row per genome.
    if (last - first > kMaxNullGenomes) {
        // The cap is on B - A and not on B, so a slice may start far beyond the cap as long as it
        // is short enough. The subtraction cannot overflow, since both ends are non-negative and A
        // < B by now.
        throw Error("--null-seeds " + varnock::quoted(nullSeeds) + ": at most " + std::to_string(kMaxNullGenomes) +
                    " null genomes in one slice (as --null takes), got " + std::to_string(last - first));
    }
    return {first, last};
}

// `withPick` adds --chrom for commands that can scan a part of the genome. The count of --null is
// range-checked while parsing, but --null-seeds is stored as plain text, and its form is checked
// later by checkGenomeSettings through nullRange.
void addGenomeOptions(CLI::App& app, GenomeSettings& settings, bool withPick) {
    app.add_option("--genome", settings.dir,
                   "a genome directory: one subdirectory per chromosome (each with its chromosome.txt and data "
                   "files, as varnock prepare --genome writes them) and the family's pedigree.ped and children.ped "
                   "at the top; the run covers every chromosome");
    if (withPick) {
        app.add_option("--chrom", settings.pick, "with --genome: the chromosomes to scan, A,B,... (default: all)");
    }
    decimal(app.add_option("--null", settings.null,
                           "with --genome: gene-drop the pedigree N times with no disease allele, detect each "
                           "null genome as the real one, and give every region a genome-wide p-value (null.tsv, "
                           "thresholds.tsv, evidence.bedGraph, evidence.svg; from 10000 genomes a fitted tail gives "
                           "p-values below 1/N)"))
        ->check(CLI::Range(1LL, kMaxNullGenomes));
    app.add_option("--null-seeds", settings.nullSeeds,
                   "with --genome: run null genomes A to B-1 only and write them to null.tsv, a slice for "
                   "varnock combine-null (the same --seed in every slice)");
}

// Returns -1 when the settings can be used, and otherwise prints one error line and returns the
// exit status. The caller has to compare with -1: success is not 0 here.
int checkGenomeSettings(const GenomeSettings& settings, const char* program) {
    auto refuse = [&](const std::string& text) {
        std::cerr << program << ": error: " << text << '\n';
        return kExitBadInput;
    };
    if (!settings.any() && (settings.nullWanted())) {
        return refuse(std::string(settings.null ? "--null" : "--null-seeds") +
                      " gene-drops a whole genome; give --genome DIR as well");
    }
    if (settings.null && !settings.nullSeeds.empty()) {
        return refuse("--null N runs a whole null and --null-seeds A:B one slice of one; give one of them");
    }
    if (!settings.nullSeeds.empty()) {
        // nullRange is called for its checks alone and its value dropped. Its Error becomes the
        // same kind of line and status as the other refusals, instead of leaving this function as
        // an exception.
        try {
            (void)settings.nullRange();
        } catch (const Error& e) {
            return refuse(e.what());
        }
    }
    return -1;
}

// Sorts the files into three groups: those of any run, null.tsv for a run with a null, and the
// p-value files for a whole null. `slice` matters only when `withNull` is set. The choices here
// must match what writeGenomeResults and writeEvidenceFiles write.
void declareGenomeResults(ResultSet& set, const std::string& out, bool withNull, bool slice) {
    for (const char* name : {kRegionsFile, kRegionsBedFile, kGenomePictureFile, kLengthsTrackFile}) {
        set.output("the result file", inDirectory(out, name));
    }
    if (withNull) {
        set.output("the result file", inDirectory(out, kNullFile));
    } else {
        // A run without a null would otherwise leave an earlier null.tsv beside new regions it was
        // not made for.
        set.stale(inDirectory(out, kNullFile));
    }
    // The evidence needs p-values: a whole null's.
    for (const char* name : {kThresholdsFile, kEvidenceTrackFile, kEvidencePictureFile}) {
        if (withNull && !slice) {
            set.output("the result file", inDirectory(out, name));
        } else {
            set.stale(inDirectory(out, name));
        }
    }
}

// Throws at the first such name. A chromosome called "2,3" could not be told from two chromosomes
// in the list.
void checkNullChromosomeNames(const std::vector<GenomeChromosome>& chromosomes) {
    for (const GenomeChromosome& chromosome : chromosomes) {
        if (chromosome.name.find(',') != std::string::npos) {
            throw InputError(inDirectory(chromosome.dir, kChromosomeFile), 1,
                             "the chromosome name " + varnock::quoted(chromosome.name) +
                                 " holds a comma, which null.tsv lists chromosomes by (expected a name such as chr2)");
        }
    }
}

void declareGenomeInputs(ResultSet& set, const std::vector<GenomeChromosome>& chromosomes,
                         const std::string& pedigree, const std::string& children) {
    set.input("the pedigree", pedigree);
    if (!children.empty()) set.input(kChildrenFile, plainOrGzipped(children));
    // The six names are declared for each chromosome without a test here of whether the run will
    // use them. plainOrGzipped settles which spelling of the path is declared.
    for (const GenomeChromosome& chromosome : chromosomes) {
        for (const char* name : {kPanelHaplotypeFile, kReferencePanelFile, kGeneticMapFile, kMaleMapFile,
                                 kFemaleMapFile, kChromosomeFile}) {
            set.input("chromosome " + chromosome.name + "'s " + name,
                      plainOrGzipped(inDirectory(chromosome.dir, name)));
        }
    }
}

// Builds the header that tells whether slices belong together. The order is detector, the shared
// detector's error rate, window, tolerance, models, then the fingerprints. Input files enter as
// fingerprints and not as paths.
std::vector<std::pair<std::string, std::string>> nullSettings(const NullProvenance& made) {
    // Slices join only slices of the same detector (and, for the shared
    // one, the same error model): the lengths of their regions are not one
    // statistic. The window scan's header stays as it always was.
    const bool shared = made.detector == Detector::Shared;
    std::vector<std::pair<std::string, std::string>> settings{{"detector", detectorName(made.detector)}};
    if (shared) {
        std::string rate;
        appendShortestReal(rate, made.detectErrorRate);
        settings.emplace_back("detect_error_rate", rate);
    }
    // Window and tolerance do not act on the shared detector. Writing "none" for both keeps a
    // value that had no effect out of its header.
    std::vector<std::pair<std::string, std::string>> rest{
            {"window", shared ? "none" : made.window},
            {"tolerance", shared ? "none" : std::to_string(made.tolerance)},
            {"models", made.models},
            {"pedigree", contentFingerprint(made.pedigree)},
            {"genotyped", contentFingerprint(made.genotyped)},
            {"maps", contentFingerprint(made.maps)},
            {"panel", contentFingerprint(made.panel)}};
    settings.insert(settings.end(), rest.begin(), rest.end());
    return settings;
}

// The flags say whether the options were given, not what they hold, so --window is refused with
// the shared detector even at its default value. When both were given the message names --window.
void checkSharedGenomeOptions(Detector detector, bool window, bool delta, const char* command) {
    if (detector != Detector::Shared || (!window && !delta)) return;
    throw Error(std::string(window ? "--window" : "--delta") + " sets the window scan, which " + command +
                " --genome with the shared-region detector (the default there) does not run: it needs no window "
                "(expected no --window and no --delta, or --detector window for the window scan)");
}

// Puts the simulation settings on one line of key=value pairs for the null's header. An empty
// carrier is written as "default", so the key is not left without a value. Changing a key or the
// number format changes the header of new nulls, and so their agreement with slices already on
// disk.
std::string modelsLine(const DiseaseModel& model, const MeiosisSettings& meiosis, const std::string& carrier,
                       int founderPool) {
    auto number = [](double v) {
        char text[64];
        // Nine significant digits drop rounding noise in the last bits: 0.1 + 0.2 prints as 0.3.
        // Two rates that differ only beyond the ninth digit read alike. The longest such text,
        // with sign and exponent, is 16 characters, well within the buffer.
        std::snprintf(text, sizeof text, "%.9g", v);
        return std::string(text);
    };
    return std::string("meiosis=") + (meiosis.model == CrossoverModel::Map ? "map" : "interval") +
           " interference=" + std::to_string(meiosis.interference) + " error_rate=" + number(meiosis.errorRate) +
           " missing_rate=" + number(meiosis.missingRate) + " penetrance=" + number(model.penetrance) +
           " phenocopy=" + number(model.phenocopy) + " max_missing_affected=" +
           std::to_string(model.maxMissingAffected) + " carrier=" + (carrier.empty() ? "default" : carrier) +
           " founder_pool=" + std::to_string(founderPool);
}

// Appends to `maps` and `panels` without clearing them, in the order of the chromosomes. Each
// chromosome adds three maps and, with `withPanel`, two panel files, else one: 22 chromosomes give
// 66 and 44, or 66 and 22. computeProvenance passes these lists on to be fingerprinted, so a file
// added here also changes the null's header.
void chromosomeFiles(const std::vector<GenomeChromosome>& chromosomes, bool withPanel, std::vector<std::string>& maps,
                     std::vector<std::string>& panels) {
    for (const GenomeChromosome& chromosome : chromosomes) {
        for (const char* name : {kGeneticMapFile, kMaleMapFile, kFemaleMapFile}) {
            maps.push_back(plainOrGzipped(inDirectory(chromosome.dir, name)));
        }
        if (withPanel) panels.push_back(plainOrGzipped(inDirectory(chromosome.dir, kPanelHaplotypeFile)));
        panels.push_back(plainOrGzipped(inDirectory(chromosome.dir, kReferencePanelFile)));
    }
}

namespace {

/// The evidence along the genome: lengths.bedGraph always, and with a whole
/// null evidence.bedGraph and evidence.svg.
void writeEvidenceFiles(ResultSet& set, const std::string& out, const GenomeResults& results) {
    // Stays a null pointer for a run without a null and for a slice. The functions below repeat
    // this test, and the pointer doubles as the question whether p-values can be given.
    const NullSet* whole = results.null && !results.slice ? &*results.null : nullptr;
    // The regions come longest first and so do not give the order along the genome; the extents
    // do.
    std::vector<std::string> order;
    for (const ChromosomeExtent& e : results.extents) order.push_back(e.name);
    const std::string provenance =
        evidenceProvenance(results.detector, results.seed, results.null ? &*results.null : nullptr, results.slice);
    set.write(inDirectory(out, kLengthsTrackFile), lengthsBedGraph(results.regions, order, provenance));
    // Stopping here matches declareGenomeResults, which marks the two evidence files stale for a
    // slice or a run without a null.
    if (!whole) return;
    set.write(inDirectory(out, kEvidenceTrackFile), evidenceBedGraph(results.regions, *whole, order, provenance));
    set.write(inDirectory(out, kEvidencePictureFile), evidenceSvg(results.extents, results.regions, *whole, provenance));
}

}  // namespace

// Writes what declareGenomeResults declared for the same kind of run, and expects `seed`,
// `detector` and the null's settings to be filled in already. With no whole null the table and the
// picture get a null pointer in its place.
void writeGenomeResults(ResultSet& set, const std::string& out, const GenomeResults& results) {
    const NullSet* whole = results.null && !results.slice ? &*results.null : nullptr;
    set.write(inDirectory(out, kRegionsFile), regionsTable(results.regions, whole, results.detector));
    // The file is opened rather than written in one go because the header has to go into its
    // buffer ahead of the engine's ready-made BED text.
    OutputFile& bed = set.open(inDirectory(out, kRegionsBedFile));
    appendBedHeader(bed.buffer());
    bed.write(results.bed);
    set.write(inDirectory(out, kGenomePictureFile), genomeSvg(results.extents, results.regions, whole));
    // A slice writes its null.tsv too, since that is what combine-null joins. Thresholds wait for
    // the whole null.
    if (results.null) set.write(inDirectory(out, kNullFile), nullTable(*results.null));
    if (whole) set.write(inDirectory(out, kThresholdsFile), thresholdsTable(*whole));
    writeEvidenceFiles(set, out, results);
}

// Prints to standard error and leaves the question of --quiet to the caller. It takes the first
// five regions as they stand, so the list must already be sorted longest first.
void reportGenomeResults(const GenomeResults& results) {
    const NullSet* whole = results.null && !results.slice ? &*results.null : nullptr;
    std::cerr << "varnock: " << results.regions.size() << " shared region" << (results.regions.size() == 1 ? "" : "s")
              << " over " << results.extents.size() << " chromosome" << (results.extents.size() == 1 ? "" : "s")
              << (results.regions.empty() ? "" : ", longest first:") << '\n';
    const std::size_t shown = std::min<std::size_t>(results.regions.size(), 5);
    for (std::size_t i = 0; i < shown; ++i) {
        const GenomeRegion& r = results.regions[i];
        // The start is shown counting from 1 and the end as stored, so startBp 0 and endBp 5000
        // print as 1-5000. The JSON summary gives startBp unchanged.
        std::cerr << "  " << r.chromosome << ":" << r.startBp + 1 << "-" << r.endBp << "  " << fixed(r.lengthCm, 4)
                  << " cM, " << r.snps << " SNPs";
        if (r.shared) std::cerr << ", LOD " << lodText(r.lod) << ", " << r.sharers.size() << " sharing";
        if (whole) {
            // The evidence depends on the region's length and the null alone, so two regions of
            // equal length get the same p-value and bounds, whatever their LOD.
            const Evidence e = evidenceFor(r.lengthCm, *whole);
            std::cerr << ", genome-wide p = " << general(e.p) << " (95% " << general(e.low) << " to "
                      << general(e.high) << ")";
        }
        std::cerr << '\n';
    }
    if (results.regions.size() > shown) std::cerr << "  ... (every region in " << kRegionsFile << ")\n";
    if (whole) {
        for (double level : {0.05, 0.01}) {
            const Threshold t = thresholdFor(level, *whole);
            std::cerr << "varnock: genome-wide " << general(level * 100) << " % threshold: ";
            // An empty lengthCm means that no threshold can be given at this level. With few null
            // genomes the 5 % line may hold a length while the 1 % line says NA.
            if (t.lengthCm) {
                std::cerr << "longer than " << fixed(*t.lengthCm, 4) << " cM (" << general(t.chancePerGenome)
                          << " chance regions that long per genome)";
            } else {
                std::cerr << "NA (" << whole->genomes.size() << " null genomes are too few for it)";
            }
            std::cerr << '\n';
        }
        // These two levels come from NullEvidence and not from the fixed 5 % and 1 % above. Each
        // can be NA by itself, so each is tested on its own.
        const NullEvidence evidence(*whole);
        for (const auto& [name, t] :
             {std::pair{"significant", evidence.significant()}, {"suggestive", evidence.suggestive()}}) {
            std::cerr << "varnock: " << name << ": "
                      << (t.lengthCm ? "longer than " + fixed(*t.lengthCm, 4) + " cM (" + general(t.chancePerGenome) +
                                           " chance regions that long per genome)"
                                     : std::string("NA (too few null genomes or regions)"))
                      << '\n';
        }
    } else if (results.slice) {
        // Both numbers are inclusive: the slice 1000:2000 reads "1000 to 1999". front and back
        // need at least one genome, which nullRange ensures by asking for A < B.
        std::cerr << "varnock: null genomes " << results.null->genomes.front().genome << " to "
                  << results.null->genomes.back().genome << " written to " << kNullFile
                  << "; varnock combine-null joins the slices and gives the p-values\n";
    }
}

// Returns the members without the braces around them and with no comma at either end. The caller
// places them inside its own object and adds the separators.
std::string genomeSummaryMembers(const GenomeResults& results) {
    const NullSet* whole = results.null && !results.slice ? &*results.null : nullptr;
    std::string out = "\"chromosomes\": [";
    for (std::size_t c = 0; c < results.extents.size(); ++c) {
        out += (c ? ", " : "") + jsonString(results.extents[c].name);
    }
    out += "],\n  \"regions\": [";
    for (std::size_t i = 0; i < results.regions.size(); ++i) {
        const GenomeRegion& r = results.regions[i];
        out += std::string(i ? ",\n    " : "\n    ") + "{\"chrom\": " + jsonString(r.chromosome) +
               ", \"start_bp\": " + std::to_string(r.startBp) + ", \"end_bp\": " + std::to_string(r.endBp) +
               ", \"start_cM\": " + fixed(r.startCm, 4) + ", \"end_cM\": " + fixed(r.endCm, 4) +
               ", \"length_cM\": " + fixed(r.lengthCm, 4) + ", \"snps\": " + std::to_string(r.snps) + ", \"p_value\": ";
        // Without a whole null p_value is null and the keys p_low and p_high are absent, so a
        // reader of the summary must not count on them.
        if (whole) {
            const Evidence e = evidenceFor(r.lengthCm, *whole);
            out += general(e.p) + ", \"p_low\": " + general(e.low) + ", \"p_high\": " + general(e.high);
        } else {
            out += "null";
        }
        // The LOD scores and the list of sharers belong to regions of the shared detector. For
        // other regions these keys are left out rather than set to null.
        if (r.shared) {
            out += ", \"lod\": " + lodText(r.lod) + ", \"affected_lod\": " + lodText(r.affectedLod) +
                   ", \"unaffected_lod\": " + lodText(r.unaffectedLod) + ", \"search_lod\": " +
                   lodText(r.searchLod) + ", \"sharers\": [";
            for (std::size_t k = 0; k < r.sharers.size(); ++k) out += (k ? ", " : "") + jsonString(r.sharers[k]);
            out += "]";
        }
        out += "}";
    }
    out += "]";
    if (results.null) {
        out += ",\n  \"null\": {\"seed\": " + std::to_string(results.null->seed) +
               ", \"genomes\": " + std::to_string(results.null->genomes.size()) +
               ", \"slice\": " + (results.slice ? "true" : "false");
        if (whole) {
            // The keys become threshold_5pc_cM and threshold_1pc_cM. Comparing doubles with ==
            // works here because `level` is a copy of the same literal. Another level added to
            // this list would also be named "1" and repeat a key.
            for (double level : {0.05, 0.01}) {
                const Threshold t = thresholdFor(level, *whole);
                out += std::string(", \"threshold_") + (level == 0.05 ? "5" : "1") +
                       "pc_cM\": " + (t.lengthCm ? fixed(*t.lengthCm, 4) : "null");
            }
        }
        out += "}";
    }
    return out;
}

// The chromosome list is kept because diseasePlaced turns an index into a name with it and the VCF
// takes its contigs from it. It must be in the order of the list given to the engine.
GenomeTerminal::GenomeTerminal(bool quiet, std::vector<GenomeChromosome> chromosomes, bool repeatSeed)
    : terminal_(quiet), quiet_(quiet), chromosomes_(std::move(chromosomes)), repeatSeed_(repeatSeed) {}

void GenomeTerminal::chromosomeLoading(const GenomeChromosome& chromosome, std::size_t index, std::size_t count) {
    if (quiet_) return;
    terminal_.clear();
    std::cerr << "varnock: loading chromosome " << chromosome.name << " (" << index + 1 << " of " << count
              << ") from " << chromosome.dir << '\n';
}

void GenomeTerminal::warning(const std::string& text) {
    if (!quiet_) std::cerr << "varnock: warning: " << text << '\n';
}

// A negative index stands for a disease chromosome outside the scan. Only then is `named` used,
// because `chromosomes_` has no entry to take the name from.
void GenomeTerminal::diseasePlaced(int index, int snp, const std::string& named) {
    if (quiet_) return;
    terminal_.clear();
    if (index >= 0) {
        std::cerr << "varnock: the disease allele on chromosome " << chromosomes_[static_cast<std::size_t>(index)].name
                  << " at SNP " << snp << "; every other chromosome unlinked\n";
    } else {
        std::cerr << "varnock: the disease allele on chromosome " << named
                  << ", which is not scanned: every scanned chromosome is unlinked\n";
    }
}

// `last` is exclusive, so 0 and 1000 print as "0 to 999".
void GenomeTerminal::nullStarting(long long first, long long last, std::uint32_t seed, int workers) {
    if (quiet_) return;
    terminal_.clear();
    std::cerr << "varnock: null genomes " << first << " to " << last - 1 << " of "
              << (repeatSeed_ ? repeatableSeed(seed) : "seed " + std::to_string(seed)) << " on " << workers
              << " thread" << (workers == 1 ? "" : "s") << ", chromosome by chromosome\n";
}

// Only remembers where to write; the VCF is begun by the first family that arrives. Call it before
// the engine runs, and keep `set` alive until finishExport, since just its address is stored.
void GenomeTerminal::exportTo(const std::string& path, ResultSet& set) {
    exportPath_ = path;
    set_ = &set;
}

// Creates the writer on the first call, because its constructor needs a family as well as the
// contigs. Later calls append to the same file. exportTo must have run before: `set_` is
// dereferenced here.
void GenomeTerminal::familySimulated(std::size_t, AnalysisState& family) {
    if (!vcf_) {
        std::vector<std::string> contigs;
        for (const auto& chromosome : chromosomes_) contigs.push_back(chromosome.name);
        vcf_.emplace(exportPath_, contigs, family, *set_);
    }
    vcf_->append(family);
    // The move must follow append, which still reads the family. It leaves the caller's object
    // moved-from, and `family_` keeps the latest family alone, for finishExport to close the file
    // with.
    family_ = std::move(family);
}

// Does nothing when no family was handed over, so writeGenomeCompute can call it whether or not an
// export was asked for.
void GenomeTerminal::finishExport() {
    if (vcf_) vcf_->finish(family_);
}

// ---- The main command under --genome ------------------------------------------------

namespace {

/// The panel individuals the founders were drawn from (in founder order,
/// null where the panel names none): one list when every chromosome's
/// panel names them alike, else an object of one list per chromosome.
std::string founderSamplesJson(const std::vector<std::vector<std::string>>& samples,
                               const std::vector<GenomeChromosome>& chromosomes) {
    auto list = [](const std::vector<std::string>& names) {
        std::string out = "[";
        for (std::size_t j = 0; j < names.size(); ++j) {
            out += (j ? ", " : "") + (names[j].empty() ? std::string("null") : jsonString(names[j]));
        }
        return out + "]";
    };
    // No lists at all gives the JSON value null, while a single unnamed founder gives a null
    // inside its list.
    if (samples.empty()) return "null";
    // A single chromosome agrees with itself and so gives a plain list. Lists that differ give an
    // object such as {"2": ["A"], "7": ["B"]}, which relies on `samples` being in the order of
    // `chromosomes`.
    if (std::all_of(samples.begin(), samples.end(), [&](const auto& s) { return s == samples.front(); })) {
        return list(samples.front());
    }
    std::string out = "{";
    for (std::size_t c = 0; c < samples.size(); ++c) {
        out += (c ? ", " : "") + jsonString(chromosomes[c].name) + ": " + list(samples[c]);
    }
    return out + "}";
}

/// --report under --genome: the settings every genome-wide report states.
ReportInputs genomeReport(const GenomeComputeRequest& request, std::uint32_t seed,
                          const std::vector<GenomeChromosome>& chromosomes) {
    ReportInputs report;
    report.seed = seed;
    // The program name goes before the first word and a space before each later one: "--genome"
    // and "g" become "varnock --genome g".
    for (const std::string& word : request.args) report.command += (report.command.empty() ? "varnock " : " ") + word;
    std::string names;
    for (const GenomeChromosome& c : chromosomes) names += (names.empty() ? "" : ", ") + c.name;
    report.settings.emplace_back("genome", request.genome.dir + " (" + std::to_string(chromosomes.size()) +
                                               " chromosomes: " + names + ")");
    report.settings.emplace_back("disease chromosome",
                                 request.diseaseChrom ? *request.diseaseChrom : std::string("drawn over the markers"));
    if (request.position) report.settings.emplace_back("disease SNP (index)", std::to_string(*request.position));
    // Each detector states its own setting, the error rate or the window, because the other one
    // has no part in the run.
    if (request.detector == Detector::Shared) {
        std::string rate;
        appendShortestReal(rate, request.detectErrorRate);
        report.settings.emplace_back("detector", "shared (detect error rate " + rate + ")");
    } else {
        report.settings.emplace_back("window", request.window.value_or(std::to_string(kRunWindow)) + " SNPs");
    }
    report.settings.emplace_back("null genomes", request.genome.null ? std::to_string(*request.genome.null)
                                                                     : std::string("none"));
    for (auto& setting : modelSettings(request.run.meiosis, request.run.model)) report.settings.push_back(std::move(setting));
    return report;
}

/// The engine's request of the main command under --genome.
GenomeRunRequest genomeRunRequest(const GenomeComputeRequest& request, const std::vector<GenomeChromosome>& chromosomes,
                                  std::uint32_t seed, const std::string& pedigree, const std::string& children,
                                  const std::string& out) {
    GenomeRunRequest run;
    run.genomeDir = request.genome.dir;
    run.chromosomes = chromosomes;
    run.pedigree = pedigree;
    run.children = plainOrGzipped(children);
    run.outDir = out;
    run.run = request.run;
    run.position = request.position;
    run.delta = request.delta;
    run.window = request.window;
    run.diseaseChrom = request.diseaseChrom;
    run.detector = request.detector;
    run.detectErrorRate = request.detectErrorRate;
    // nullRange throws when no null was asked for, so `null` is left empty in that case.
    if (request.genome.nullWanted()) run.null = request.genome.nullRange();
    // Only --null makes a null whole. --null-seeds 0:1000 covers the same genomes as --null 1000
    // but stays a slice, gets no p-values here and goes to combine-null.
    run.wholeNull = request.genome.null.has_value();
    run.seed = seed;
    // These two flags ask the engine for extra results only when an output will use them: the
    // simulated families for the VCF, the founders' sample names for the summary.
    run.handFamilies = !request.exportVcf.empty();
    run.founderSamples = !request.shared.summary.empty();
    return run;
}

/// --replicates under --genome: the table (and the report) of the replicate
/// genomes.
int writeGenomeReplicates(const GenomeComputeRequest& request, const GenomeRunRequest& run, ResultSet& files) {
    // Seed and count are checked together before the first genome is computed, so a count that
    // does not fit the seed costs no computing time.
    checkSeedRange(run.seed, *request.replicates, "--replicates " + std::to_string(*request.replicates));
    GenomeTerminal terminal(request.shared.quiet, run.chromosomes, false);
    const GenomeReplicates replicates = computeGenomeReplicates(run, *request.replicates, terminal);
    if (!request.report.empty()) {
        // The replicates' table, and the null they were tested against.
        ReportInputs report = genomeReport(request, run.seed, run.chromosomes);
        report.settings.emplace_back("replicate genomes", std::to_string(*request.replicates));
        if (replicates.null) report.null = *replicates.null;
        report.replicateSummary = replicates.table;
        files.write(request.report, reportHtml(report));
    }
    files.write(request.table, replicates.table);
    files.commit();
    return kExitSuccess;
}

/// How the main command's null was made, for its table's header.
NullProvenance computeProvenance(const GenomeComputeRequest& request, const GenomeRunRequest& run) {
    // Options left out are replaced by the defaults, so giving a default explicitly and leaving it
    // out lead to the same header, and such slices still match.
    NullProvenance made;
    made.detector = request.detector;
    made.detectErrorRate = request.detectErrorRate;
    made.window = request.window.value_or(std::to_string(kRunWindow));
    made.tolerance = request.delta.value_or(ComputeParameters{}.delta);
    made.models = modelsLine(request.run.model, request.run.meiosis, request.run.carrier, request.run.founderPool);
    made.pedigree = {run.pedigree};
    made.genotyped = {run.children};
    // `true` takes the panel haplotypes in along with the reference panel, so both enter the panel
    // fingerprint.
    chromosomeFiles(run.chromosomes, true, made.maps, made.panel);
    return made;
}

/// --summary under --genome.
std::string genomeComputeSummary(const GenomeComputeRequest& request, const GenomeRunRequest& run,
                                 const GenomeComputeResult& result) {
    // "version", as every other summary names it.
    const int dc = result.diseaseChromosome;
    // A rank of 0 or less means that no region holds the disease locus, and becomes null in the
    // JSON.
    const int rank = result.locusRank;
    // The text from runSettingsJson is set between two members as it comes, so it has to bring its
    // own leading comma and end without one.
    std::string text = "{\n  \"version\": " + jsonString(versionString()) + ",\n  \"seed\": " +
                       std::to_string(run.seed) + ",\n  \"genome\": " + jsonString(request.genome.dir) +
                       runSettingsJson(request.detector, request.detectErrorRate,
                                       request.window.value_or(std::to_string(kRunWindow)),
                                       request.delta.value_or(ComputeParameters{}.delta), request.run.meiosis,
                                       request.run.model) +
                       ",\n  \"founder_samples\": " + founderSamplesJson(result.founderSamples, run.chromosomes) +
                       ",\n  \"command_line\": [";
    for (std::size_t i = 0; i < request.args.size(); ++i) text += (i ? ", " : "") + jsonString(request.args[i]);
    // Three cases for the chromosome: scanned gives its name and SNP, named by the user but not
    // scanned gives the name with a null SNP, and neither gives null for both. `scanned` lets a
    // reader tell the first two apart.
    text += "],\n  \"disease\": {\"chrom\": " +
            (dc >= 0 ? jsonString(run.chromosomes[static_cast<std::size_t>(dc)].name)
                     : request.diseaseChrom ? jsonString(*request.diseaseChrom) : std::string("null")) +
            ", \"snp\": " + (dc >= 0 ? std::to_string(result.diseaseSnp) : "null") +
            ", \"scanned\": " + (dc >= 0 ? "true" : "false") +
            ", \"locus_rank\": " + (rank > 0 ? std::to_string(rank) : "null") + "},\n  " +
            genomeSummaryMembers(result.results) + "\n}\n";
    return text;
}

/// The files of the main command under --genome, declared and checked
/// before anything is read: replicates write their table alone, one genome
/// its results into `out`.
void declareGenomeCompute(ResultSet& files, const GenomeComputeRequest& request,
                          const std::vector<GenomeChromosome>& chromosomes, const std::string& pedigree,
                          const std::string& children, const std::string& out) {
    declareGenomeInputs(files, chromosomes, pedigree, children);
    files.output("--report", request.report);
    if (request.replicates) {
        files.output("--table", request.table);
    } else {
        // The last argument is true for a run without a null as well, which does no harm:
        // declareGenomeResults looks at it only when a null is wanted.
        declareGenomeResults(files, out, request.genome.nullWanted(), !request.genome.null.has_value());
        files.output("--summary", request.shared.summary);
        if (!request.exportVcf.empty()) declareExport(files, request.exportVcf);
    }
    // The check comes after the last declaration, so that it covers inputs and outputs together.
    files.check();
}

/// One genome's results: written, reported and summarised.
void writeGenomeCompute(const GenomeComputeRequest& request, const GenomeRunRequest& run, GenomeComputeResult& result,
                        GenomeTerminal& terminal, ResultSet& files) {
    GenomeResults& results = result.results;
    // The seed has to be set before writeGenomeResults, which puts it into the provenance line of
    // the evidence tracks.
    results.seed = run.seed;
    // These settings are the header of null.tsv and must be in place before the table is written
    // below.
    if (results.null) results.null->settings = nullSettings(computeProvenance(request, run));
    writeGenomeResults(files, run.outDir, results);
    // Closes the VCF before runGenomeCompute commits the set that the export was opened with.
    terminal.finishExport();
    const bool quiet = request.shared.quiet;
    if (!quiet) reportGenomeResults(results);
    // A disease chromosome outside the scan has a negative index and no true region among these
    // results, so the line is left out.
    if (!quiet && result.diseaseChromosome >= 0) {
        const int rank = result.locusRank;
        std::cerr << "varnock: the true region is SNPs [" << result.trueStart << ", " << result.trueEnd << "]; "
                  << (rank > 0 ? "the region holding the locus ranks " + std::to_string(rank) + " of " +
                                     std::to_string(results.regions.size())
                               : std::string("no region holds the locus"))
                  << '\n';
    }
    if (!request.shared.summary.empty()) files.write(request.shared.summary, genomeComputeSummary(request, run, result));
    if (!request.report.empty()) {
        ReportInputs report = genomeReport(request, run.seed, run.chromosomes);
        report.extents = results.extents;
        report.regions = results.regions;
        // A slice gives no p-values: its genomes are not a whole null.
        if (results.null && !results.slice) report.null = results.null;
        files.write(request.report, reportHtml(report));
    }
}

}  // namespace

// Runs from the checks that need no files to the listing of the genome, the lock, the
// declarations, the computation and the commit. Errors leave as exceptions for the caller to
// report; a return means success.
int runGenomeCompute(const GenomeComputeRequest& request) {
    const SharedOptions& shared = request.shared;
    checkSharedGenomeOptions(request.detector, request.window.has_value(), request.delta.has_value(), "compute");
    const std::vector<GenomeChromosome> chromosomes = listGenome(request.genome.dir, request.genome.pick);
    // The seed is chosen once and handed on. The engine, the summary and the report must name the
    // same one, so do not call chooseSeed again further down.
    const std::uint32_t seed = chooseSeed(shared.seed);
    announceSeed(seed);
    const std::string out = shared.out.empty() ? "." : shared.out;
    // --pedigree replaces the genome directory's pedigree, while the children are read from the
    // genome directory in either case.
    const std::string pedigree = !shared.pedigree.empty() ? shared.pedigree
                                                          : inDirectory(request.genome.dir, kGenomePedigreeFile);
    const std::string children = inDirectory(request.genome.dir, kChildrenFile);
    // Declared outside the block below, and before `files`, so that the lock is held until after
    // the commit and released after `files` is destroyed.
    std::optional<ResultsLock> lock;
    // Replicates write their table alone (wherever it goes: no directory is
    // locked for it); one genome writes its results into --out.
    if (!request.replicates) {
        // With the error_code form a failure lands in `ec` and gets the program's own message. A
        // directory that already exists is not an error.
        std::error_code ec;
        std::filesystem::create_directories(out, ec);
        if (ec) throw Error(out + ": cannot create the results directory: " + ec.message());
        lock.emplace(out, "run again when it has ended, or give --wait to wait for it", waitingNote(request.wait));
        noteFinishedRenames(*lock, out);
    }
    // Done before the computation, so that a name null.tsv cannot hold is found before the null
    // genomes are simulated and not after.
    if (request.genome.nullWanted()) checkNullChromosomeNames(chromosomes);
    ResultSet files(request.replicates ? std::string() : out);
    declareGenomeCompute(files, request, chromosomes, pedigree, children, out);
    const GenomeRunRequest run = genomeRunRequest(request, chromosomes, seed, pedigree, children, out);
    if (request.replicates) return writeGenomeReplicates(request, run, files);

    GenomeTerminal terminal(shared.quiet, chromosomes, false);
    // Must come before computeGenome, since the families arrive at the terminal object while the
    // engine runs.
    if (!request.exportVcf.empty()) terminal.exportTo(request.exportVcf, files);
    GenomeComputeResult result = computeGenome(run, terminal);
    writeGenomeCompute(request, run, result, terminal, files);
    // One commit after the last write. An exception anywhere above skips it.
    files.commit();
    return kExitSuccess;
}

// ---- varnock combine-null ----------------------------------------------------------

namespace {

std::string readWhole(const std::string& path) {
    // Binary mode keeps the bytes as they are, with no translation of line ends. A file that
    // cannot be opened throws; an empty one gives an empty string and is left to the table's
    // reader.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError(path, 0, "cannot open");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The slices of a null joined, and the real regions (of the null's
/// detector and genome) given their evidence against it.
GenomeResults joinedNull(const std::string& regionsPath, const std::vector<std::string>& slices) {
    std::vector<std::string> texts;
    for (const auto& slice : slices) texts.push_back(readWhole(slice));
    GenomeResults results;
    results.null = combineNull(texts, slices);
    // The extents come from the null and not from the regions, which name just the chromosomes
    // where something was found.
    results.extents = results.null->extents;
    // Also sets results.detector from the table, so this line must come before the comparison of
    // detectors below.
    results.regions = readRegionsTable(readWhole(regionsPath), regionsPath, &results.detector);
    // The regions must be the statistic the null is of: one detector's.
    if (const Detector nullMade = nullDetector(*results.null); nullMade != results.detector) {
        throw InputError(regionsPath, 1,
                         std::string("these are regions of the ") + detectorName(results.detector) +
                             " detector, but the null's slices are of the " + detectorName(nullMade) +
                             " detector (expected the regions.tsv of a run with the slices' --detector)");
    }
    // Names are compared exactly, so a region on "chr2" does not match a null with chromosome "2".
    // A table without regions passes.
    for (const GenomeRegion& r : results.regions) {
        if (std::none_of(results.extents.begin(), results.extents.end(),
                         [&](const ChromosomeExtent& e) { return e.name == r.chromosome; })) {
            throw Error(regionsPath + ": its region on chromosome " + r.chromosome +
                        " is on no chromosome of the null (expected regions and null of one genome)");
        }
    }
    return results;
}

/// A results directory made and locked for combine-null.
struct LockedOut {
    // `dir` must stay declared before `lock`: members are initialised in that order, so made()
    // creates the directory before the lock is taken in it.
    explicit LockedOut(const std::string& out) : dir(made(out)), lock(out, "run again when it has ended") {
        noteFinishedRenames(lock, out);
    }
    // Static because it runs while the object is still being built. It returns its argument so
    // that it can serve as the initialiser of `dir`.
    static std::string made(const std::string& out) {
        std::error_code ec;
        std::filesystem::create_directories(out, ec);
        if (ec) throw Error(out + ": cannot create the results directory: " + ec.message());
        return out;
    }
    std::string dir;
    ResultsLock lock;
};

// regions.bed of the real run stays where it is: it is not rewritten.
constexpr const char* kJoinedFiles[] = {kRegionsFile,      kNullFile,          kThresholdsFile,     kGenomePictureFile,
                                        kLengthsTrackFile, kEvidenceTrackFile, kEvidencePictureFile};

// Writes the seven files of kJoinedFiles, four here and three through writeEvidenceFiles; a change
// to one list needs the same change to the other. regions.tsv is written anew because its regions
// now have a whole null to be tested against. `results.null` must be set.
void writeJoined(ResultSet& files, const std::string& out, const GenomeResults& results) {
    const NullSet& whole = *results.null;
    files.write(inDirectory(out, kRegionsFile), regionsTable(results.regions, &whole, results.detector));
    files.write(inDirectory(out, kNullFile), nullTable(whole));
    files.write(inDirectory(out, kThresholdsFile), thresholdsTable(whole));
    files.write(inDirectory(out, kGenomePictureFile), genomeSvg(results.extents, results.regions, &whole));
    writeEvidenceFiles(files, out, results);
}

/// combine-null --families: each family's slices joined into OUT/FAMILY as
/// combine-null joins one family's, with their places, then the families
/// combined as detect --families combines them.
int combineFamiliesNull(const std::string& familiesPath, std::string regionsDir, const std::string& out,
                        const std::vector<std::string>& sliceDirs, bool quiet) {
    const std::vector<FamilyEntry> families = readFamiliesFile(familiesPath);
    // front() needs at least one slice directory, which the required `slices` option of
    // runCombineNull provides.
    if (regionsDir.empty()) regionsDir = sliceDirs.front();
    const LockedOut locked(out);
    // Each family directory gets its own lock, and the locks stay in this vector until the
    // function returns, beyond the last commit. Through unique_ptr the vector can grow without
    // moving a lock or a ResultSet.
    std::vector<std::unique_ptr<LockedOut>> familyLocks;
    std::vector<std::unique_ptr<ResultSet>> familyFiles;
    std::vector<GenomeResults> results;
    // Lives outside the loop over families, so the first places file read sets the seed that the
    // slices of all families must share.
    std::optional<std::uint32_t> runSeed;
    ResultSet files(out);
    declareCombined(files, out, true);
    files.input("--families", familiesPath);
    for (const FamilyEntry& e : families) {
        std::vector<std::string> slices;
        std::vector<NullPlaces> places;
        for (const std::string& dir : sliceDirs) {
            // Slice directory D and family F lead to D/F/null.tsv and, just below,
            // D/F/null_places.tsv. `slices` and `places` grow together, so equal positions belong
            // to the same slice.
            slices.push_back(inDirectory(inDirectory(dir, e.name), kNullFile));
            const std::string placesPath = inDirectory(inDirectory(dir, e.name), kNullPlacesFile);
            places.push_back(readNullPlaces(readWhole(placesPath), placesPath));
            // The family name inside the file is held against the directory it was found in, so
            // that places copied to the wrong family are refused.
            if (places.back().family != e.name) {
                throw InputError(placesPath, 3, "these are the places of family " + places.back().family +
                                                    " (expected family " + e.name + "'s)");
            }
            if (runSeed && *runSeed != places.back().runSeed) {
                throw InputError(placesPath, 4, "its run seed " + std::to_string(places.back().runSeed) +
                                                    " is not the other slices' " + std::to_string(*runSeed) +
                                                    " (expected slices of one --seed)");
            }
            runSeed = places.back().runSeed;
        }
        const std::string regionsPath = inDirectory(inDirectory(regionsDir, e.name), kRegionsFile);
        GenomeResults joined = joinedNull(regionsPath, slices);
        // The places go onto the joined null before the results are stored, because the
        // combination works position by position and needs to know where the null regions lie.
        attachPlaces(*joined.null, places, e.name);
        results.push_back(std::move(joined));

        const std::string familyOut = inDirectory(out, e.name);
        familyLocks.push_back(std::make_unique<LockedOut>(familyOut));
        auto& set = *familyFiles.emplace_back(std::make_unique<ResultSet>(familyOut));
        set.input("--regions", regionsPath);
        for (const auto& slice : slices) set.input("a slice", slice);
        for (const char* name : kJoinedFiles) set.output("the result file", inDirectory(familyOut, name));
        set.output("the result file", inDirectory(familyOut, kNullPlacesFile));
        set.check();
    }
    // Nothing has been written up to here. Every family was read and checked in the loop above, so
    // bad input in the last family stops the run before the first family's files are touched.
    files.check();
    // The pointers are taken only once `results` is complete: a push_back that reallocates would
    // leave earlier ones dangling.
    std::vector<const GenomeResults*> pointers;
    for (const GenomeResults& r : results) pointers.push_back(&r);
    const CombinedEvidence combined = writeCombined(files, out, families, pointers, *runSeed);
    // Each family's set is committed in turn and the combined set last, so the combined files are
    // not committed if writing a family fails.
    for (std::size_t f = 0; f < families.size(); ++f) {
        const std::string familyOut = inDirectory(out, families[f].name);
        writeJoined(*familyFiles[f], familyOut, results[f]);
        // The joined null's places are written beside it under the common run seed, which gives
        // OUT/FAMILY the same pair of files that a slice directory has.
        familyFiles[f]->write(inDirectory(familyOut, kNullPlacesFile),
                              nullPlacesTable(*results[f].null, families[f].name, *runSeed));
        familyFiles[f]->commit();
        if (!quiet) reportGenomeResults(results[f]);
    }
    files.commit();
    if (!quiet) reportCombined(combined);
    return kExitSuccess;
}

}  // namespace

// Two modes share the options. With --families the slices and --regions are directories and
// combineFamiliesNull does the work; otherwise they are files of one family. Returns the exit
// status and reports errors itself.
int runCombineNull(const std::vector<std::string>& args) {
    std::string regionsPath, out = ".", familiesPath;
    std::vector<std::string> slices;
    CLI::App app{"varnock combine-null: join the slices of a null (null.tsv of runs with --null-seeds A:B, one "
                 "--seed) and give the real regions their genome-wide p-values, as one run with --null N would"};
    app.name("varnock combine-null");
    app.set_version_flag("--version", std::string("varnock ") + versionString());
    app.add_option("--regions", regionsPath, "the real family's regions.tsv (of any run on the same genome); under "
                                             "--families the directory holding each FAMILY/regions.tsv (default: "
                                             "the first slice's)");
    app.add_option("--out", out, "directory to write regions.tsv, null.tsv, thresholds.tsv, genome.svg and the evidence along "
                                 "the genome (evidence.bedGraph, lengths.bedGraph, evidence.svg) into");
    app.add_option("--families", familiesPath,
                   "the families file of detect --families: the slices are then the directories of its runs with "
                   "--null-seeds (each holding FAMILY/null.tsv and FAMILY/null_places.tsv); each family's null is "
                   "joined into --out/FAMILY and the families combined into --out as one detect --families --null N "
                   "run would");
    app.add_option("slices", slices, "the slices' null.tsv files (under --families: the slices' directories), in "
                                     "any order")->required();
    bool quiet = false;
    app.add_flag("--quiet", quiet, "no report of the regions and thresholds on standard error");
    // This CLI11 parse overload takes its words from the back of the vector, so they are handed
    // over in reverse.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        // CLI11 also throws a ParseError for --help and --version, so not every arrival here is a
        // mistake of the user.
        return reportParseError(app, e);
    }
    try {
        if (!familiesPath.empty()) return combineFamiliesNull(familiesPath, regionsPath, out, slices, quiet);
        // Tested by hand because --regions may be left out under --families, so the parser cannot
        // mark it as required.
        if (regionsPath.empty()) throw Error("--regions is required (the real family's regions.tsv)");
        // The slices and regions are read and compared before LockedOut creates the directory, so
        // bad input does not leave a new, empty --out behind.
        GenomeResults results = joinedNull(regionsPath, slices);
        const LockedOut locked(out);
        ResultSet files(out);
        files.input("--regions", regionsPath);
        for (const auto& slice : slices) files.input("a slice", slice);
        for (const char* name : kJoinedFiles) files.output("the result file", inDirectory(out, name));
        files.check();
        writeJoined(files, out, results);
        files.commit();
        if (!quiet) reportGenomeResults(results);
        return kExitSuccess;
    } catch (...) {
        // current_exception is valid only inside the handler. describeError turns whatever was
        // thrown into the text and the exit status, so no exception from the run leaves this
        // function.
        const ErrorReport report = describeError(std::current_exception());
        std::cerr << "varnock combine-null: " << report.text << '\n';
        return report.status;
    }
}

}  // namespace varnock

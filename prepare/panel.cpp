/*
 * Turns a phased panel into text rows, one per kept SNP, and hands each row to a caller's sink as
 * it is built, so no genotypes pile up in memory. convertPanel picks one of two readers, htslib
 * for VCF/BCF or a tokenizer for haps/sample, and both settle the sample columns and send the
 * header before the first record. Each record then runs through the same RecordFilter: place,
 * alleles, the reader's own genotype checks, and keep last. The filter counts into the
 * PanelSummary that the reader returns, whose positions match the written rows one to one.
 * Unwanted records are dropped and counted, while malformed input throws InputError and ends the
 * run.
 */
#include "prepare/panel.h"

#include <htslib/bgzf.h>
#include <htslib/hts.h>
#include <htslib/tbx.h>  // hts_get_bgzfp
#include <htslib/vcf.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>
#include <unordered_map>

#include "prepare/chromosome.h"
#include "prepare/text_source.h"
#include "state/errors.h"
#include "state/text_io.h"

namespace varnock::prepare {

const char* dropName(Drop reason) {
    switch (reason) {
        case Drop::OtherChromosome: return "other chromosome";
        case Drop::OutsideRegion: return "outside region";
        case Drop::MultiAllelic: return "multi-allelic";
        case Drop::Monomorphic: return "monomorphic";
        case Drop::Indel: return "indel";
        case Drop::NotAcgt: return "allele not A/C/G/T";
        case Drop::NotDiploid: return "not diploid";
        case Drop::Missing: return "missing";
        case Drop::Unphased: return "unphased";
        case Drop::AlleleIndex: return "allele index out of range";
        case Drop::DuplicatePosition: return "duplicate position";
        case Drop::Count: break;
    }
    return "?";
}

// Walks the reasons in enum order, so the text follows the order of the checks, for example "kept
// 2 of 5 records; dropped: 3 other chromosome, 0 outside region, ...". The separator depends on r
// being 0, so the first reason must not be one that the loop skips.
std::string describe(const PanelSummary& s) {
    std::string text = "kept " + std::to_string(s.kept) + " of " + std::to_string(s.records) + " records; dropped:";
    for (int r = 0; r < kDropReasons; ++r) {
        // Only a damaged file names an allele it lacks; the summary of every
        // well-formed panel stays as it always read.
        if (static_cast<Drop>(r) == Drop::AlleleIndex && s.dropped[r] == 0) continue;
        text += (r ? ", " : " ") + std::to_string(s.dropped[r]) + " " + dropName(static_cast<Drop>(r));
    }
    return text;
}

std::vector<std::string> readSampleList(const std::string& path) {
    TextSource in(path);
    std::vector<std::string> names;
    std::string_view line, word;
    while (in.next(line)) {
        // Only the first word counts, so anything after a name is ignored, and an indented '#'
        // still marks a comment. Repeated names pass here and are refused by chooseSamples.
        if (Tokenizer(line).next(word) && word.front() != '#') names.emplace_back(word);
    }
    // An empty list must not get through: chooseSamples takes an empty names vector to mean that
    // no names were given, and would fall back to the first N samples or all of them.
    if (names.empty()) throw InputError(in.name(), 0, "no sample names (expected one name per line)");
    return names;
}

namespace {

/// Indices into `all` of the chosen samples, in output order.
std::vector<int> chooseSamples(const std::vector<std::string>& all, const PanelOptions& options,
                               const std::string& source) {
    const SampleChoice& choice = options.samples;
    std::vector<int> chosen;
    // Names win over a count: choice.first is looked at only when no names are given.
    if (!choice.names.empty()) {
        std::unordered_map<std::string_view, int> index;
        // The keys are views into `all`, which outlives the map. emplace leaves an existing key
        // alone, so a name that occurs twice in the file stands for its first column.
        for (int i = 0; i < static_cast<int>(all.size()); ++i) index.emplace(all[i], i);
        std::vector<bool> taken(all.size(), false);
        for (const std::string& name : choice.names) {
            auto it = index.find(name);
            if (it == index.end()) throw InputError(source, 0, "has no sample named " + quoted(name));
            // A repeat is refused because it would put the same two haplotypes into the panel
            // under two identical pairs of header columns.
            if (taken[it->second]) throw InputError(source, 0, "sample " + quoted(name) + " is chosen twice");
            taken[it->second] = true;
            chosen.push_back(it->second);
        }
    } else {
        int count = static_cast<int>(all.size());
        if (choice.first > 0) {
            if (choice.first > count) {
                throw InputError(source, 0, "has " + std::to_string(count) + " samples, fewer than the " +
                                                std::to_string(choice.first) + " asked for");
            }
            count = choice.first;
        }
        for (int i = 0; i < count; ++i) chosen.push_back(i);
    }
    // The panel's readers split lines at white space, so a name holding any
    // would make two header columns of one and the header longer than its
    // rows.
    for (int i : chosen) {
        // Only chosen samples are tested, so an unusable name elsewhere in the file does no harm
        // as long as that sample is left out.
        if (std::any_of(all[i].begin(), all[i].end(), isBlank)) {
            throw InputError(source, 0,
                             "sample " + quoted(all[i]) +
                                 " has white space in its name, which would split its column in the panel's header "
                                 "(expected sample names without spaces or tabs; rename it in the file)");
        }
    }
    if (static_cast<int>(chosen.size()) < options.minimumSamples) {
        throw InputError(source, 0,
                         std::to_string(chosen.size()) + " samples chosen, but at least " +
                             std::to_string(options.minimumSamples) +
                             " are needed: varnock draws the founders from the first " +
                             std::to_string(kMinimumSamples) + " panel individuals");
    }
    return chosen;
}

// Names the columns in the order of `chosen`, which the readers must follow when they append
// alleles. Samples S1 and S2 give "rsID position_b36 S1_A S1_B S2_A S2_B".
std::string headerLine(const std::vector<std::string>& all, const std::vector<int>& chosen) {
    std::string line = "rsID position_b36";
    for (int i : chosen) line += ' ' + all[i] + "_A " + all[i] + "_B";
    return line;
}

// Knows capitals only; RecordFilter::alleles converts the letters before asking.
bool isAcgt(char c) { return c == 'A' || c == 'C' || c == 'G' || c == 'T'; }

/// Kept records are biallelic: REF is allele 0, ALT allele 1.
bool isAllele(int index) { return index == 0 || index == 1; }

/// The checks and bookkeeping both readers share: chromosome, order, region,
/// alleles and duplicates, with the counts of what each check dropped.
class RecordFilter {
public:
    // Both arguments are held by reference and must outlive the filter. An empty
    // options.chromosome stays empty here until place() meets the first record.
    RecordFilter(const PanelOptions& options, PanelSummary& summary) : options_(options), s_(summary) {
        s_.chromosome = options.chromosome;
    }

    /// Chromosome, order and region. `fail` reports a refused record.
    template <class Fail>
    bool place(std::string_view chromosome, long long position, Fail&& fail) {
        // Counted ahead of any check. Since a record then ends in exactly one drop or one keep, a
        // finished run has records equal to kept plus the sum of the dropped counts.
        ++s_.records;
        // Without a requested chromosome the first record decides, and records of other
        // chromosomes are dropped from then on.
        if (s_.chromosome.empty()) s_.chromosome = chromosome;
        if (!sameChromosome(chromosome, s_.chromosome)) return drop(Drop::OtherChromosome);
        // Set from the first record that matches, before the region and allele checks, so it is
        // filled even if that record is later dropped.
        if (s_.recordChromosome.empty()) s_.recordChromosome = chromosome;
        // Comes after the chromosome test, so positions on other chromosomes do not disturb the
        // order, and before the region test, so unsorted records outside the region are refused
        // too. Equal positions pass; keep() deals with them. `fail` has to throw, as the code
        // after it does not expect to go on with a refused record.
        if (position < lastPosition_) {
            fail("positions out of order: " + std::to_string(position) + " comes after " +
                 std::to_string(lastPosition_) + " (sort the file by position first)");
        }
        // Positions are stored as int, so this limit is what lets keep() narrow the value without
        // changing it.
        if (position > INT_MAX) fail("position " + std::to_string(position) + " is too large");
        lastPosition_ = position;
        if (position < options_.from || position > options_.to) return drop(Drop::OutsideRegion);
        return true;
    }

    /// Biallelic single-letter alleles; upper-cases them in `letters`.
    bool alleles(int count, std::string_view ref, std::string_view alt, char letters[2]) {
        // `count` includes REF: 2 is a biallelic record, 3 or more is multi-allelic, and 1 has no
        // ALT at all.
        if (count > 2) return drop(Drop::MultiAllelic);
        if (count < 2 || alt == "." || alt == "*") return drop(Drop::Monomorphic);
        // Any allele that is not one character long lands here, including symbolic ones such as
        // "<DEL>".
        if (ref.size() != 1 || alt.size() != 1) return drop(Drop::Indel);
        letters[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(ref[0])));
        letters[1] = static_cast<char>(std::toupper(static_cast<unsigned char>(alt[0])));
        // Equal letters are tested after upper-casing, so "a" against "A" is dropped as well: the
        // two alleles could not be told apart in the output.
        if (!isAcgt(letters[0]) || !isAcgt(letters[1]) || letters[0] == letters[1]) return drop(Drop::NotAcgt);
        return true;
    }

    /// The last check; the record is kept when it passes.
    bool keep(long long position) {
        // Compares with the last kept position, not the last one read. If the first record at 100
        // was dropped as an indel, an A/G record at 100 is still kept; a second SNP there is the
        // duplicate. Together with the order check in place(), this makes the positions strictly
        // increasing, as placeMap requires.
        if (!s_.positions.empty() && s_.positions.back() == position) return drop(Drop::DuplicatePosition);
        s_.positions.push_back(static_cast<int>(position));
        ++s_.kept;
        return true;
    }

    // Returns false so that a check can count the reason and reject the record in one statement.
    bool drop(Drop reason) {
        ++s_.dropped[static_cast<int>(reason)];
        return false;
    }

private:
    const PanelOptions& options_;
    PanelSummary& s_;
    // Starts below any position, so the first record cannot be out of order.
    long long lastPosition_ = LLONG_MIN;
};

/// Starts a row "id position" with "chr:pos" standing in for a missing id.
void startRow(std::string& row, std::string_view id, std::string_view chromosome, long long position) {
    // The same string serves every record, so this also discards a row left half built when a
    // sample's genotype got the previous record dropped.
    row.clear();
    if (id.empty() || id == ".") {
        row += chromosome;
        row += ':';
        appendInt(row, position);
    } else {
        row += id;
    }
    row += ' ';
    appendInt(row, position);
}

// ---------------------------------------------------------------- VCF / BCF

struct HtsCloser {
    void operator()(htsFile* f) const { hts_close(f); }
    void operator()(bcf_hdr_t* h) const { bcf_hdr_destroy(h); }
    void operator()(bcf1_t* r) const { bcf_destroy(r); }
};

/// htslib grows this buffer with realloc as records need.
struct GenotypeBuffer {
    // Belongs to this struct but is allocated inside htslib by C functions, hence free rather than
    // delete. Copying is disabled because two owners would free the same block.
    int32_t* data = nullptr;
    int size = 0;
    GenotypeBuffer() = default;
    GenotypeBuffer(const GenotypeBuffer&) = delete;
    GenotypeBuffer& operator=(const GenotypeBuffer&) = delete;
    ~GenotypeBuffer() { std::free(data); }
};

/// Debian compresses the BCF files it ships as documentation with gzip, over
/// BCF's own compression; htslib cannot see through two layers. Only a
/// regular file is looked into again: a pipe cannot be read a second time.
std::string compressedTwiceHint(const std::string& path) {
    struct stat info {};
    if (path == "-" || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    // Opening through BGZF strips one layer of compression, so the two bytes read next come from
    // the unpacked data. If those still begin with the gzip signature, a second layer lies
    // beneath.
    std::unique_ptr<BGZF, decltype(&bgzf_close)> outer(bgzf_open(path.c_str(), "r"), &bgzf_close);
    unsigned char magic[2] = {0, 0};
    if (!outer || bgzf_read(outer.get(), magic, 2) != 2 || magic[0] != 0x1f || magic[1] != 0x8b) return {};
    return " (after gunzip it is still gzip data: a BCF compressed a second time? unpack it with "
           "'gunzip -c' into a .bcf file first)";
}

PanelSummary convertVcf(const PanelOptions& options, const LineSink& write) {
    const std::string& path = options.vcf;
    PanelSummary summary;
    summary.source = path == "-" ? "(standard input)" : path;
    std::unique_ptr<htsFile, HtsCloser> file(hts_open(path.c_str(), "r"));
    if (!file) throw InputError(summary.source, 0, "cannot open as VCF or BCF" + compressedTwiceHint(path));
    requireBgzfEnd(hts_get_bgzfp(file.get()), summary.source);
    // A text VCF names its records by line: htslib counts the lines it reads
    // (header included) as it goes, so the one pass over a pipe serves.
    const bool text = hts_get_format(file.get())->format == vcf;
    std::unique_ptr<bcf_hdr_t, HtsCloser> header(bcf_hdr_read(file.get()));
    if (!header) throw InputError(summary.source, 0, "not a VCF or BCF file (no readable header)");

    std::vector<std::string> all;
    // The names are copied out because bcf_hdr_set_samples changes the header's sample list below,
    // while `chosen` keeps indexing the full one.
    for (int i = 0; i < bcf_hdr_nsamples(header.get()); ++i) all.emplace_back(header->samples[i]);
    const std::vector<int> chosen = chooseSamples(all, options, summary.source);
    summary.samples = static_cast<int>(chosen.size());

    // htslib decodes only the kept samples, in file order; slot[k] is where
    // the k-th chosen sample lands among them.
    std::vector<int> sorted = chosen;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> slot;
    // If samples 5, 2 and 9 are chosen in that order, sorted is 2, 5, 9 and slot becomes 1, 0, 2:
    // sample 5 is read from the second decoded place yet written first.
    for (int i : chosen) slot.push_back(static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), i) - sorted.begin()));
    // With all samples chosen, nothing needs narrowing even if their order differs, since slot
    // alone handles the order.
    if (static_cast<int>(chosen.size()) != static_cast<int>(all.size())) {
        std::string list;
        for (int i : sorted) list += (list.empty() ? "" : ",") + all[i];
        if (bcf_hdr_set_samples(header.get(), list.c_str(), 0) != 0) {
            throw InputError(summary.source, 0, "cannot select the chosen samples (a sample name containing a comma?)");
        }
    }
    // Goes out before any record is read, so the sink has already received a line if a later
    // record is refused or none is kept.
    write(headerLine(all, chosen));

    RecordFilter filter(options, summary);
    std::unique_ptr<bcf1_t, HtsCloser> record(bcf_init());
    GenotypeBuffer gt;
    std::string row;
    long long index = 0;
    for (;;) {
        const int got = bcf_read(file.get(), header.get(), record.get());
        ++index;
        // Text input is reported by line number; BCF has no lines, so the record's number, counted
        // from 1, goes into the name and the line is passed as 0.
        const std::string where = text ? summary.source : summary.source + ": record " + std::to_string(index);
        const long line = text ? static_cast<long>(file->lineno) : 0;
        // bcf_read returns -1 at the end of the file and lower values on errors, so the two must
        // be told apart here.
        if (got == -1) break;
        if (got < -1 || record->errcode) {
            throw InputError(where, line, "malformed record (htslib could not parse it; see its message above)");
        }
        // Unpacks only as far as ID, REF and ALT. The costlier genotype fields wait for
        // bcf_get_genotypes, which records dropped by place() or alleles() never reach.
        bcf_unpack(record.get(), BCF_UN_STR);
        // htslib reads a non-numeric POS as 0 and a line cut short as a record
        // without alleles, silently; neither is a record.
        if (record->pos < 0 || record->n_allele == 0) {
            throw InputError(where, line, "malformed record (expected CHROM POS ID REF ALT ... with a numeric POS)");
        }
        const char* chromosome = bcf_seqname(header.get(), record.get());
        // htslib counts positions from 0, VCF from 1.
        const long long position = record->pos + 1;
        auto fail = [&](const std::string& message) { throw InputError(where, line, message); };
        if (!chromosome) fail("record names no known chromosome");
        if (!filter.place(chromosome, position, fail)) continue;
        char letters[2];
        // The allele array has no second entry on a REF-only record, so "." takes its place.
        const char* alt = record->n_allele > 1 ? record->d.allele[1] : ".";
        if (!filter.alleles(record->n_allele, record->d.allele[0], alt, letters)) continue;

        const int values = bcf_get_genotypes(header.get(), record.get(), &gt.data, &gt.size);
        const int n = summary.samples;
        // Zero or a negative result means that no genotypes could be had, for instance because the
        // record has no GT field; it counts as missing and the run goes on.
        if (values <= 0) {
            filter.drop(Drop::Missing);
            continue;
        }
        // htslib gives each sample the same number of values, that of the widest call in the
        // record: 340 values for 170 samples make 2, and a single triploid call would make it 3
        // for all.
        const int ploidy = values / n;
        startRow(row, record->d.id, chromosome, position);
        std::optional<Drop> problem;
        // Stops at the first sample with a problem, so a record is counted once, under the reason
        // met first in output order.
        for (int k = 0; k < n && !problem; ++k) {
            const int32_t* g = gt.data + static_cast<std::ptrdiff_t>(slot[k]) * ploidy;
            // Shorter calls are padded with bcf_int32_vector_end. The ploidy test comes first
            // because g[1] would belong to the next sample, or lie past the data, when there is
            // one value each. A lone "." counts as missing, a lone "0" as not diploid.
            if (ploidy < 2 || g[1] == bcf_int32_vector_end) {
                problem = bcf_gt_is_missing(g[0]) ? Drop::Missing : Drop::NotDiploid;
            } else if (ploidy > 2 && g[2] != bcf_int32_vector_end) {
                problem = Drop::NotDiploid;
            } else if (bcf_gt_is_missing(g[0]) || bcf_gt_is_missing(g[1])) {
                // Has to come before the phase test: the two halves of "./." compare equal and
                // would pass for a homozygous call, and "0/." would be counted as unphased.
                problem = Drop::Missing;
            } else if (!bcf_gt_is_phased(g[1]) && bcf_gt_allele(g[0]) != bcf_gt_allele(g[1])) {
                // A homozygous call has one phase only, so "0/0" is as good as "0|0".
                problem = Drop::Unphased;
            } else if (!isAllele(bcf_gt_allele(g[0])) || !isAllele(bcf_gt_allele(g[1]))) {
                // htslib takes any index ("2|0" on a biallelic record) and a
                // BCF may hold any integer: only 0 and 1 name a letter here.
                problem = Drop::AlleleIndex;
            } else {
                row += ' ';
                // The branch above has limited both indices to 0 and 1, the only entries letters
                // has.
                row += letters[bcf_gt_allele(g[0])];
                row += ' ';
                row += letters[bcf_gt_allele(g[1])];
            }
        }
        if (problem) {
            filter.drop(*problem);
            continue;
        }
        // The row is written only once keep() has stored its position, which keeps rows and
        // summary.positions in step; the genetic map is later written with one line per stored
        // position.
        if (filter.keep(position)) write(row);
    }
    return summary;
}

// ---------------------------------------------------------------- haps/sample

std::vector<std::string> readSampleFile(const std::string& path) {
    TextSource in(path);
    std::string_view line;
    // Two header lines: the column names (ID_1 ID_2 missing ...) and their types (0 0 0 ...).
    for (int h = 0; h < 2; ++h) {
        if (!in.next(line)) in.fail("expected two header lines (ID_1 ID_2 missing ..., then 0 0 0 ...)");
    }
    std::vector<std::string> names;
    while (in.next(line)) {
        if (isBlankLine(line)) continue;
        Tokenizer tokens(line);
        std::string_view family, individual;
        if (!tokens.next(family) || !tokens.next(individual)) {
            in.fail("expected at least 2 fields (ID_1 ID_2), found 1");
        }
        // Only the second column names the sample. The order of these lines matters, as the n-th
        // name owns the n-th pair of haplotype columns in the haps file.
        names.emplace_back(individual);
    }
    return names;
}

PanelSummary convertHaps(const PanelOptions& options, const LineSink& write) {
    const std::vector<std::string> all = readSampleFile(options.sample);
    PanelSummary summary;
    summary.source = options.haps;
    // Passes the sample file as the source, since a wrong name or count has to be looked up there
    // and not in the haps file.
    const std::vector<int> chosen = chooseSamples(all, options, options.sample);
    summary.samples = static_cast<int>(chosen.size());
    write(headerLine(all, chosen));

    TextSource in(options.haps);
    RecordFilter filter(options, summary);
    // The width follows from the sample file, which is why that is read first: 170 samples make 5
    // + 340 = 345 fields. An exact match also guarantees that the indexing below stays inside the
    // row.
    const std::size_t fields = 5 + 2 * all.size();
    std::vector<std::string_view> token;
    std::string row;
    std::string_view line;
    auto fail = [&](const std::string& message) { in.fail(message); };
    while (in.next(line)) {
        if (isBlankLine(line)) continue;
        token.clear();
        Tokenizer tokens(line);
        for (std::string_view t; tokens.next(t);) token.push_back(t);
        if (token.size() != fields) {
            in.fail("expected " + std::to_string(fields) + " fields (chromosome, id, position, 2 alleles and 2 " +
                    "haplotype codes for each of the " + std::to_string(all.size()) + " samples in " +
                    options.sample + "), found " + std::to_string(token.size()));
        }
        int position = 0;
        if (!parseInt(token[2], position) || position < 0) {
            in.fail("expected a base-pair position, got " + quoted(token[2]));
        }
        if (!filter.place(token[0], position, fail)) continue;
        char letters[2];
        // The layout has exactly two allele columns, so the count is fixed at 2 and no haps row is
        // ever dropped as multi-allelic.
        if (!filter.alleles(2, token[3], token[4], letters)) continue;
        startRow(row, token[1], token[0], position);
        bool missing = false;
        for (int i : chosen) {
            for (int h = 0; h < 2; ++h) {
                // Sample i has its pair right after the five leading fields: for i = 3 the codes
                // are tokens 11 and 12. Indexing by `chosen` applies the output order directly,
                // without the slots the VCF reader needs.
                const std::string_view code = token[5 + 2 * i + h];
                if (code == "0" || code == "1") {
                    row += ' ';
                    row += letters[code[0] - '0'];
                } else if (code == "?" || code == ".") {
                    // Only noted, not acted on yet, so the remaining chosen codes are still read
                    // and an invalid one is refused even in a row that will be dropped.
                    missing = true;
                } else {
                    in.fail("expected a haplotype code 0 or 1, got " + quoted(code));
                }
            }
        }
        if (missing) {
            filter.drop(Drop::Missing);
            continue;
        }
        if (filter.keep(position)) write(row);
    }
    return summary;
}

}  // namespace

PanelSummary convertPanel(const PanelOptions& options, const LineSink& write) {
    PanelSummary summary = options.vcf.empty() ? convertHaps(options, write) : convertVcf(options, write);
    // An empty panel ends here because the caller goes on to place a map on these positions and
    // reads the first and last result, which must exist.
    if (summary.kept == 0) {
        throw InputError(summary.source, 0,
                         "no SNP is left after filtering (" + describe(summary) +
                             "); check the chromosome, region and samples chosen");
    }
    return summary;
}

// Reads the file from start to end, as chromosomes are reported from records and not from the
// header's contig list. Each is listed once, even if its records are scattered.
std::vector<std::string> vcfChromosomes(const std::string& path) {
    struct Closer {
        void operator()(htsFile* f) const { hts_close(f); }
        void operator()(bcf_hdr_t* h) const { bcf_hdr_destroy(h); }
        void operator()(bcf1_t* r) const { bcf_destroy(r); }
    };
    std::unique_ptr<htsFile, Closer> file(hts_open(path.c_str(), "r"));
    if (!file) throw InputError(path, 0, "cannot open the VCF/BCF");
    std::unique_ptr<bcf_hdr_t, Closer> header(bcf_hdr_read(file.get()));
    if (!header) throw InputError(path, 0, "not a VCF or BCF file (no readable header)");
    std::unique_ptr<bcf1_t, Closer> record(bcf_init());
    std::vector<std::string> out;
    std::vector<char> seen;
    long long records = 0;
    while (true) {
        const int got = bcf_read(file.get(), header.get(), record.get());
        if (got == -1) break;
        if (got < -1) throw InputError(path, 0, "cannot read record " + std::to_string(records + 1));
        ++records;
        // The numeric contig id is available without unpacking the record and serves as the index
        // into `seen`, which grows on demand: id 19 on an empty vector resizes it to 20.
        const int rid = record->rid;
        if (rid < 0) continue;
        if (static_cast<std::size_t>(rid) >= seen.size()) seen.resize(static_cast<std::size_t>(rid) + 1, 0);
        if (seen[static_cast<std::size_t>(rid)]) continue;
        seen[static_cast<std::size_t>(rid)] = 1;
        const char* name = bcf_seqname(header.get(), record.get());
        out.emplace_back(name ? name : "");
    }
    return out;
}

}  // namespace varnock::prepare

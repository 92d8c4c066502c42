/*
 * Reads a reference panel into parallel per-SNP vectors, optionally removes columns from it, and
 * then streams a family VCF/BCF against it one record at a time. The panel goes through one line
 * parser whether it comes as text or through the converter. Matching indexes the panel by
 * position, lets a record claim the first free panel SNP its alleles fit, and stores that record's
 * genotypes under the SNP's index. Once the records are read, the claimed SNPs are copied out in
 * panel order, so the order of the family file does not affect the order of the result. A record
 * that claims no SNP is counted under one drop reason, which the summary line reports.
 */
#include "prepare/real_family.h"
#include "prepare/chromosome.h"

#include <htslib/hts.h>
#include <htslib/tbx.h>  // hts_get_bgzfp
#include <htslib/vcf.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <unordered_map>

#include "prepare/panel.h"
#include "prepare/text_source.h"
#include "state/errors.h"
#include "state/text_io.h"

namespace varnock::prepare {

namespace {

// Anything but an upper-case A, C, G or T comes back unchanged, so callers upper-case first.
char complement(char letter) {
    switch (letter) {
        case 'A': return 'T';
        case 'T': return 'A';
        case 'C': return 'G';
        case 'G': return 'C';
        default: return letter;
    }
}

/// The distinct letters of `letters` joined with `more`; false when they
/// come to more than two.
bool atMostTwo(std::string_view letters, std::string_view more) {
    // The count is tested before a third letter could be stored, so two slots suffice. "AG" with
    // "GA" ends at two letters and passes; "AG" with "TC" fails at the T.
    char seen[2];
    int count = 0;
    for (std::string_view part : {letters, more}) {
        for (char c : part) {
            if (std::find(seen, seen + count, c) != seen + count) continue;
            if (count == 2) return false;
            seen[count++] = c;
        }
    }
    return true;
}

bool endsWith(std::string_view text, std::string_view tail) { return text.ends_with(tail); }

// Decided by the name alone and case-sensitive: a path ending in ".VCF" is read as the text
// layout.
bool isVariantFile(std::string_view path) {
    return endsWith(path, ".vcf") || endsWith(path, ".vcf.gz") || endsWith(path, ".vcf.bgz") ||
           endsWith(path, ".bcf");
}

/// Parses one HapMap-layout line (header or row) into the panel.
class PanelLines {
public:
    explicit PanelLines(ReferencePanel& panel) : panel_(panel) {}
    void take(std::string_view line, const std::string& source, long lineNumber) {
        Tokenizer tokens(line);
        // The first line taken is the header even when it is blank, and its column count fixes the
        // length of the rows that follow.
        if (!headerSeen_) {
            headerSeen_ = true;
            if (!tokens.skip(2)) throw InputError(source, lineNumber, "expected a header: rsID position COLUMN ...");
            for (std::string_view token; tokens.next(token);) panel_.columns.emplace_back(token);
            if (panel_.columns.empty()) throw InputError(source, lineNumber, "the header names no haplotype column");
            return;
        }
        if (isBlankLine(line)) return;
        std::string_view id, position;
        if (!tokens.next(id) || !tokens.next(position)) {
            throw InputError(source, lineNumber, "expected an SNP id, a position and one allele per column");
        }
        int bp = 0;
        if (!parseInt(position, bp) || bp < 0) {
            throw InputError(source, lineNumber,
                             "expected an integer position, got " + quoted(position) + kPositionRange);
        }
        // Sized by the header, so a row with too few alleles is refused before anything is
        // appended to the panel.
        std::vector<char> row(panel_.columns.size());
        const std::size_t got = tokens.firstLetters(row.size(), row.data());
        if (got < row.size()) {
            throw InputError(source, lineNumber,
                             "expected " + std::to_string(row.size()) + " alleles (one per header column), found " +
                                 std::to_string(got));
        }
        // The three vectors grow together, so one index names the same SNP in each of them.
        panel_.rsIds.emplace_back(id);
        panel_.positions.push_back(bp);
        panel_.rows.push_back(std::move(row));
    }

private:
    // Held by reference, so the panel must outlive this parser.
    ReferencePanel& panel_;
    bool headerSeen_ = false;
};

// One deleter serves all three htslib handles by overload, so the handles are released when an
// InputError leaves the function too.
struct HtsCloser {
    void operator()(htsFile* f) const { hts_close(f); }
    void operator()(bcf_hdr_t* h) const { bcf_hdr_destroy(h); }
    void operator()(bcf1_t* r) const { bcf_destroy(r); }
};

/// The genotype of one diploid call, letters in allele order; missing
/// (both letters kMissingAllele) for a missing, partly missing or haploid
/// call.
Genotype callGenotype(const int32_t* gt, int ploidy, const char* letters, int alleleCount) {
    const Genotype missing{kMissingAllele, kMissingAllele};
    if (ploidy < 2) return missing;
    // The ploidy is the record's widest call, and shorter calls are padded with the end marker. A
    // diploid call in a three-wide record has that marker in its third slot and is kept; a real
    // third allele makes the call missing.
    if (ploidy > 2 && gt[2] != bcf_int32_vector_end) return missing;
    // The end marker in the second slot is a haploid call. It needs its own test because
    // bcf_gt_is_missing does not recognise it.
    if (bcf_gt_is_missing(gt[0]) || bcf_gt_is_missing(gt[1]) || gt[1] == bcf_int32_vector_end) return missing;
    const int a = bcf_gt_allele(gt[0]), b = bcf_gt_allele(gt[1]);
    // Guards the index into the letters: a record with its "." ALT removed has one allele, so a
    // call of allele 1 is treated as missing.
    if (a < 0 || b < 0 || a >= alleleCount || b >= alleleCount) return missing;
    return orderedGenotype(letters[a], letters[b]);
}

}  // namespace

const char* markerDropName(MarkerDrop reason) {
    switch (reason) {
        case MarkerDrop::OtherChromosome: return "other chromosome";
        case MarkerDrop::NotSnp: return "not a SNP";
        case MarkerDrop::MultiAllelic: return "multi-allelic";
        case MarkerDrop::AbsentFromPanel: return "absent from the panel";
        case MarkerDrop::AllelesDiffer: return "alleles differ from the panel's";
        case MarkerDrop::DuplicatePosition: return "duplicate position";
        case MarkerDrop::NotInFamily: return "panel SNPs without a family record";
        case MarkerDrop::Count: break;
    }
    // Reached for Count or a value outside the enum. The switch has no default, so compilers that
    // check enum switches can point out a new reason without a name.
    return "?";
}

// Shape is checked first, so a record with an indel among three alleles counts as NotSnp, not
// MultiAllelic. With panel letters "AG", a T/C record makes four letters as it stands, but its
// complement A/G fits and sets flipped; A/C fits neither way, since its complement T/G still adds
// a third letter. Empty panel letters accept any one or two single-base alleles, which matchFamily
// uses to test shape alone.
AlleleMatch matchAlleles(std::span<const std::string> alleles, std::string_view panelLetters) {
    AlleleMatch match;
    std::string letters;
    for (const std::string& allele : alleles) {
        if (allele.size() != 1 || !std::isalpha(static_cast<unsigned char>(allele[0]))) {
            match.reason = MarkerDrop::NotSnp;
            return match;
        }
        letters += static_cast<char>(std::toupper(static_cast<unsigned char>(allele[0])));
    }
    if (letters.size() > 2) {
        match.reason = MarkerDrop::MultiAllelic;
        return match;
    }
    if (atMostTwo(panelLetters, letters)) {
        match.matched = true;
        return match;
    }
    std::string flipped = letters;
    for (char& c : flipped) c = complement(c);
    if (atMostTwo(panelLetters, flipped)) {
        match.matched = true;
        match.flipped = true;
        return match;
    }
    match.reason = MarkerDrop::AllelesDiffer;
    return match;
}

ReferencePanel readReferencePanelFile(const std::string& path) {
    ReferencePanel panel;
    panel.source = path;
    PanelLines lines(panel);
    if (isVariantFile(path)) {
        // A phased VCF/BCF panel goes through the converter, as for
        // varnock prepare, and arrives in the HapMap layout.
        PanelOptions options;
        options.vcf = path;
        options.minimumSamples = 1;
        long lineNumber = 0;
        // The line number passed on counts the lines the converter emits, not the records of the
        // VCF.
        const PanelSummary summary =
            convertPanel(options, [&](std::string_view line) { lines.take(line, path, ++lineNumber); });
        panel.chromosome = summary.chromosome;
        return panel;
    }
    {
        // Keeps the trailing slash, so "data/panel.txt" looks for "data/chromosome.txt" and a bare
        // name looks in the working directory. If the file cannot be opened, the chromosome stays
        // empty.
        const std::size_t slash = path.rfind('/');
        const std::string beside = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                                   "chromosome.txt";
        if (std::FILE* named = std::fopen(beside.c_str(), "r")) {
            // The width of 255 in the format leaves one byte for the terminator, so the two must
            // change together.
            char word[256] = {};
            if (std::fscanf(named, "%255s", word) == 1) panel.chromosome = word;
            std::fclose(named);
        }
    }
    LineReader reader(path);
    std::string_view line;
    // This check already consumes the header line, hence the do-while below: a plain while would
    // lose it.
    if (!reader.next(line)) reader.fail("the file is empty, expected a header line and one line per SNP");
    do {
        lines.take(line, reader.name(), reader.lineNumber());
    } while (reader.next(line));
    return panel;
}

int dropPanelSamples(ReferencePanel& panel, const std::vector<std::string>& samples) {
    // Columns are only marked here and removed once all names are found, so an unknown sample
    // throws with the panel unchanged.
    std::vector<bool> drop(panel.columns.size(), false);
    int removed = 0;
    for (const std::string& sample : samples) {
        bool found = false;
        for (std::size_t c = 0; c < panel.columns.size(); ++c) {
            const std::string& name = panel.columns[c];
            if (name == sample || name == sample + "_A" || name == sample + "_B") {
                // A sample named twice finds its columns already marked, so they are counted once.
                if (!drop[c]) ++removed;
                drop[c] = true;
                found = true;
            }
        }
        if (!found) {
            throw Error("--drop-samples: the reference panel " + panel.source + " has no sample " + quoted(sample) +
                        " (expected columns " + sample + "_A and " + sample + "_B)");
        }
    }
    // Closes the gaps in place and keeps the order: with columns 0 and 1 of four dropped, 2 and 3
    // move to 0 and 1 and the size becomes 2. The same marks serve the names and each row, so a
    // row must have one entry per column.
    auto keep = [&](auto& values) {
        std::size_t out = 0;
        for (std::size_t c = 0; c < values.size(); ++c) {
            if (drop[c]) continue;
            // Never a string moved onto itself: that empties it, and every
            // column before the first dropped one lost its name.
            if (out != c) values[out] = std::move(values[c]);
            ++out;
        }
        values.resize(out);
    };
    keep(panel.columns);
    for (auto& row : panel.rows) keep(row);
    return removed;
}

FamilyMarkers matchFamily(const std::string& path, const ReferencePanel& panel, const std::string& wanted) {
    FamilyMarkers out;
    std::unique_ptr<htsFile, HtsCloser> file(hts_open(path.c_str(), "r"));
    if (!file) throw InputError(path, 0, "cannot open the family VCF/BCF");
    requireBgzfEnd(hts_get_bgzfp(file.get()), path);
    std::unique_ptr<bcf_hdr_t, HtsCloser> header(bcf_hdr_read(file.get()));
    if (!header) throw InputError(path, 0, "not a VCF or BCF file (no readable header)");
    const int samples = bcf_hdr_nsamples(header.get());
    // Later steps rely on at least one sample: the ploidy is a division by this count, and an
    // empty genotype vector means an unclaimed SNP.
    if (samples == 0) throw InputError(path, 0, "the VCF holds no samples (expected the genotyped relatives)");
    for (int i = 0; i < samples; ++i) out.samples.emplace_back(header->samples[i]);

    // Panel SNPs by position, and the letters each carries.
    std::unordered_multimap<int, std::size_t> byPosition;
    // Each distinct letter is kept once per SNP, so matching does not rescan the whole row for
    // each record.
    std::vector<std::string> panelLetters(panel.positions.size());
    for (std::size_t i = 0; i < panel.positions.size(); ++i) {
        byPosition.emplace(panel.positions[i], i);
        for (char c : panel.rows[i]) {
            if (panelLetters[i].find(c) == std::string::npos) panelLetters[i] += c;
        }
    }
    // Per panel SNP: the family record's genotypes, once matched.
    std::vector<std::vector<Genotype>> matched(panel.positions.size());
    std::unique_ptr<bcf1_t, HtsCloser> record(bcf_init());
    // bcf_get_genotypes grows this buffer with realloc and reuses it across records, so it is
    // released with free, also when a read error throws.
    struct Buffer {
        int32_t* data = nullptr;
        int size = 0;
        ~Buffer() { std::free(data); }
    } gt;
    std::vector<std::string> alleles;
    while (true) {
        const int got = bcf_read(file.get(), header.get(), record.get());
        if (got == -1) break;
        // htslib returns -1 at the end of the file and lower values for errors. The record number
        // is one-based, hence the +1.
        if (got < -1) throw InputError(path, 0, "cannot read record " + std::to_string(out.records + 1));
        ++out.records;
        const char* chromosome = bcf_seqname(header.get(), record.get());
        // With no chromosome asked for, the first record decides. Otherwise the first record that
        // matches sets the spelling: asking for "20" may store "chr20", and later records are
        // compared with that exact text. Until then the name is empty and records drop as
        // OtherChromosome.
        if (wanted.empty()) {
            if (out.records == 1) out.chromosome = chromosome ? chromosome : "";
        } else if (out.chromosome.empty() && chromosome && sameChromosome(chromosome, wanted)) {
            out.chromosome = chromosome;  // as the records spell it
        }
        auto drop = [&](MarkerDrop reason) { ++out.dropped[static_cast<int>(reason)]; };
        if (!chromosome || out.chromosome != chromosome) {
            drop(MarkerDrop::OtherChromosome);
            continue;
        }
        // htslib decodes a record lazily, and the allele strings are valid only after this call.
        bcf_unpack(record.get(), BCF_UN_STR);
        alleles.clear();
        for (int a = 0; a < record->n_allele; ++a) alleles.emplace_back(record->d.allele[a]);
        // The "." of a monomorphic record is not a letter and would make matchAlleles report
        // NotSnp.
        if (alleles.size() == 2 && alleles[1] == ".") alleles.pop_back();
        // htslib positions start at 0, the panel's at 1.
        const int position = static_cast<int>(record->pos + 1);
        auto [first, last] = byPosition.equal_range(position);
        if (first == last) {
            // Still told apart from a record that is no SNP at all.
            const AlleleMatch shape = matchAlleles(alleles, "");
            drop(shape.reason == MarkerDrop::NotSnp || shape.reason == MarkerDrop::MultiAllelic
                     ? shape.reason
                     : MarkerDrop::AbsentFromPanel);
            continue;
        }
        // Equal positions keep panel order; the first that fits and is free.
        std::vector<std::size_t> candidates;
        for (auto it = first; it != last; ++it) candidates.push_back(it->second);
        // The multimap gives equal keys no useful order, so sorting the indices restores the
        // panel's.
        std::sort(candidates.begin(), candidates.end());
        AlleleMatch match, firstRefusal;
        bool taken = false;  // a fitting panel SNP was matched by an earlier record
        std::size_t snp = 0;
        for (std::size_t candidate : candidates) {
            const AlleleMatch m = matchAlleles(alleles, panelLetters[candidate]);
            if (!m.matched) {
                // If the front candidate is not refused it is either claimed now or already taken,
                // so this reason is set whenever it is read below.
                if (candidate == candidates.front()) firstRefusal = m;
            } else if (!matched[candidate].empty()) {
                taken = true;
            } else {
                match = m;
                snp = candidate;
                break;
            }
        }
        if (!match.matched) {
            // A fitting SNP that an earlier record holds outweighs a refusal by another SNP at the
            // same position.
            drop(taken ? MarkerDrop::DuplicatePosition : firstRefusal.reason);
            continue;
        }
        // Two slots are enough because matchAlleles refuses more than two alleles. Indexed by
        // allele number, they hold the letters on the panel's strand.
        char letters[2] = {0, 0};
        for (std::size_t a = 0; a < alleles.size(); ++a) {
            const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(alleles[a][0])));
            letters[a] = match.flipped ? complement(c) : c;
        }
        if (match.flipped) ++out.flipped;
        const int values = bcf_get_genotypes(header.get(), record.get(), &gt.data, &gt.size);
        // The values are laid out sample by sample: 6 values for 3 samples give ploidy 2, and the
        // last sample starts at index 4. A negative or zero result, such as a record without GT,
        // gives 0 and makes all its calls missing.
        const int ploidy = values > 0 ? values / samples : 0;
        auto& calls = matched[snp];
        // Resizing is what claims the SNP, even when all calls turn out missing; a later record
        // that fits it counts as a duplicate.
        calls.resize(static_cast<std::size_t>(samples));
        for (int s = 0; s < samples; ++s) {
            calls[s] = ploidy > 0 ? callGenotype(gt.data + static_cast<std::ptrdiff_t>(s) * ploidy, ploidy, letters,
                                                  static_cast<int>(alleles.size()))
                                  : Genotype{kMissingAllele, kMissingAllele};
            if (calls[s].first == kMissingAllele) ++out.missingCalls;
        }
    }

    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < matched.size(); ++i) {
        if (matched[i].empty()) {
            // This counts panel SNPs while the other reasons count family records, so the records
            // read equal the kept markers plus the drops without this one.
            ++out.dropped[static_cast<int>(MarkerDrop::NotInFamily)];
        } else {
            kept.push_back(i);
        }
    }
    out.panel.resize(panel.columns.size());
    for (std::size_t c = 0; c < panel.columns.size(); ++c) {
        out.panel[c].name = panel.columns[c];
        out.panel[c].alleles.reserve(kept.size());
    }
    out.genotypes.assign(static_cast<std::size_t>(samples), {});
    for (auto& g : out.genotypes) g.reserve(kept.size());
    // Turns the panel from one row per SNP into one haplotype per column, and the genotypes from
    // per SNP to per sample, so index k is the same marker in all the outputs.
    for (std::size_t i : kept) {
        out.rsIds.push_back(panel.rsIds[i]);
        out.positions.push_back(panel.positions[i]);
        for (std::size_t c = 0; c < panel.columns.size(); ++c) out.panel[c].alleles.push_back(panel.rows[i][c]);
        for (int s = 0; s < samples; ++s) out.genotypes[s].push_back(matched[i][s]);
    }
    return out;
}

std::string describe(const FamilyMarkers& markers) {
    std::string text = "markers: " + std::to_string(markers.positions.size()) + " of " +
                       std::to_string(markers.records) + " family records matched the panel (" +
                       std::to_string(markers.flipped) + " strand-flipped); " + std::to_string(markers.missingCalls) +
                       " missing calls; dropped:";
    // Reasons with a zero count are printed too, in enum order, so the line keeps the same fields
    // from run to run.
    for (int r = 0; r < kMarkerDrops; ++r) {
        text += (r ? ", " : " ") + std::string(markerDropName(static_cast<MarkerDrop>(r))) + " " +
                std::to_string(markers.dropped[r]);
    }
    return text;
}

}  // namespace varnock::prepare

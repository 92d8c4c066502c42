#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "pipeline/pipeline.h"
#include "state/errors.h"
#include "state/pedigree_file.h"
#include "state/text_io.h"

namespace varnock {

namespace {

void checkSpansPanel(const PedigreeMember& member, std::size_t snps, std::size_t index) {
    if (member.haplotype1.size() < snps || member.haplotype2.size() < snps) {
        throw std::out_of_range("member " + std::to_string(index) + " (" + member.id +
                                ") has no haplotypes over the whole panel: it was not simulated");
    }
}

void appendHeader(std::string& out, const AnalysisState& state, const std::vector<std::size_t>& columns) {
    out += "rsID\tsnp_position";
    for (std::size_t j : columns) {
        out += '\t';
        out += state.members[j].id;
    }
    out += '\n';
}

/// Writes a small non-negative number (an origin flag) at `out`.
inline char* putSmall(char* out, unsigned value) {
    if (value < 10) {
        *out++ = static_cast<char>('0' + value);
        return out;
    }
    return std::to_chars(out, out + 3, value).ptr;
}

/// Appends one SNP line of at most `bound` bytes, written by `fill` into the
/// buffer directly: per-token string appends cost more than the text itself.
template <class Fill>
void appendLine(std::string& out, std::size_t bound, Fill fill) {
    const std::size_t at = out.size();
    out.resize(at + bound);
    char* const start = out.data() + at;
    char* const end = fill(start);
    out.resize(at + static_cast<std::size_t>(end - start));
}

/// "rsID\tposition" at the start of a data line.
inline char* putSnp(char* out, const AnalysisState& state, std::size_t i) {
    const std::string& rs = state.rsIds[i];
    out = std::copy(rs.begin(), rs.end(), out);
    *out++ = '\t';
    return std::to_chars(out, out + 12, state.snpPositions[i]).ptr;
}

std::string unusedColumnsWarning(const std::string& file, std::size_t columns, std::size_t records) {
    return file + " has " + std::to_string(columns) + " genotype columns but " + std::string(kChildrenFile) +
           " lists " + std::to_string(records) + " individuals: its lines take the first " + std::to_string(records) +
           " columns in order, the others are not used (expected one line per input individual)";
}

}  // namespace

std::vector<std::size_t> genotypedMembers(const AnalysisState& state) {
    if (!state.inputMembers.empty()) return state.inputMembers;
    const long long first = static_cast<long long>(state.runPeopleCount) - state.runInputCount;
    // A negative start gives no columns, as an unsigned comparison would.
    std::vector<std::size_t> columns;
    for (std::size_t j = first < 0 ? state.members.size() : static_cast<std::size_t>(first); j < state.members.size();
         ++j) {
        columns.push_back(j);
    }
    return columns;
}

void writeMeiosisFile(const AnalysisState& state, const std::string& path) {
    OutputFile file(path);
    writeMeiosisFile(state, file);
    file.commit();
}

void writeMeiosisFile(const AnalysisState& state, OutputFile& file) {
    const std::size_t snps = state.snpCount();
    for (std::size_t j = 0; j < state.members.size(); ++j) checkSpansPanel(state.members[j], snps, j);
    if (!file.writes()) return;
    std::string& out = file.buffer();
    std::vector<std::size_t> all(state.members.size());
    for (std::size_t j = 0; j < all.size(); ++j) all[j] = j;
    appendHeader(out, state, all);
    const std::size_t perMember = 1 + 3 + 3 + 1 + 2;  // tab, two origins, blank, two letters
    for (std::size_t i = 0; i < snps; ++i) {
        appendLine(out, state.rsIds[i].size() + 13 + state.members.size() * perMember, [&](char* w) {
            w = putSnp(w, state, i);
            for (const auto& member : state.members) {
                *w++ = '\t';
                w = putSmall(w, member.haplotype1.origins[i]);
                w = putSmall(w, member.haplotype2.origins[i]);
                *w++ = ' ';
                *w++ = member.haplotype1.alleles[i];
                *w++ = member.haplotype2.alleles[i];
            }
            *w++ = '\n';
            return w;
        });
        file.maybeFlush();
    }
}

void writeGenotypeFile(const AnalysisState& state, const std::string& path) {
    OutputFile file(path);
    writeGenotypeFile(state, file);
    file.commit();
}

void writeGenotypeFile(const AnalysisState& state, OutputFile& file) {
    const std::size_t snps = state.snpCount();
    const std::vector<std::size_t> columns = genotypedMembers(state);
    for (std::size_t j : columns) checkSpansPanel(state.members.at(j), snps, j);
    if (!file.writes()) return;
    std::string& out = file.buffer();
    appendHeader(out, state, columns);
    // What genotyping changed: another genotype, or a missing call ("..").
    std::vector<ShownCalls> shown;
    for (std::size_t j : columns) shown.emplace_back(state.callChanges, j);
    for (std::size_t i = 0; i < snps; ++i) {
        appendLine(out, state.rsIds[i].size() + 13 + columns.size() * 3, [&](char* w) {
            w = putSnp(w, state, i);
            for (std::size_t c = 0; c < columns.size(); ++c) {
                const std::size_t j = columns[c];
                // Which haplotype an allele came from is not kept here.
                auto [lo, hi] = allelesInOrder(state.members[j].haplotype1.alleles[i],
                                               state.members[j].haplotype2.alleles[i]);
                if (const Genotype* changed = shown[c].at(i)) std::tie(lo, hi) = std::pair{changed->first, changed->second};
                *w++ = '\t';
                *w++ = lo;
                *w++ = hi;
            }
            *w++ = '\n';
            return w;
        });
        file.maybeFlush();
    }
}

void readChildrenFile(AnalysisState& state, const std::string& path) {
    for (GenotypeRecord& record : childRecords(readChildEntries(path))) {
        state.genotypedIndividuals.push_back(std::move(record));
    }
}

std::vector<GenotypeRecord> childRecords(std::vector<ChildEntry> children) {
    std::vector<GenotypeRecord> records;
    records.reserve(children.size());
    for (ChildEntry& entry : children) {
        GenotypeRecord record;
        record.id = std::move(entry.id);
        record.status = entry.status;
        records.push_back(std::move(record));
    }
    return records;
}

void readGenotypeFile(AnalysisState& state, const std::string& path, const std::string& displayName) {
    LineReader reader(path, displayName);
    std::string_view line;
    reader.next(line);  // header
    const std::size_t snps = state.snpCount();
    auto& records = state.genotypedIndividuals;
    for (auto& record : records) record.genotypes.reserve(record.genotypes.size() + snps);
    for (std::size_t i = 0; i < snps; ++i) {
        if (!reader.next(line)) {
            throw InputError(reader.name(), reader.lineNumber(),
                             "the file ends after " + std::to_string(i) + " SNP lines, expected " +
                                 std::to_string(snps));
        }
        Tokenizer tokens(line);
        tokens.skip(2);
        std::string_view token;
        for (std::size_t r = 0; r < records.size(); ++r) {
            if (!tokens.next(token)) {
                reader.fail("expected " + std::to_string(records.size()) +
                            " genotype columns, one per line of children.ped, found " + std::to_string(r));
            }
            records[r].genotypes.push_back(Genotype{token[0], token.size() > 1 ? token[1] : '\0'});
        }
        // A column left over means children.ped lists fewer individuals than
        // the run wrote. The records still take the first columns, one each,
        // as they always have; say once that the rest are not used.
        if (i == 0 && tokens.next(token)) {
            std::size_t columns = records.size() + 1;
            while (tokens.next(token)) ++columns;
            state.warnings.push_back(unusedColumnsWarning(reader.name(), columns, records.size()));
        }
    }
}

void genotypesFromMembers(AnalysisState& state, const std::string& displayName) {
    const std::size_t snps = state.snpCount();
    const std::vector<std::size_t> columns = genotypedMembers(state);
    auto& records = state.genotypedIndividuals;
    // The file's first SNP line (line 2) is where the reader would miss a column.
    if (snps > 0 && records.size() > columns.size()) {
        throw InputError(displayName, 2,
                         "expected " + std::to_string(records.size()) +
                             " genotype columns, one per line of children.ped, found " +
                             std::to_string(columns.size()));
    }
    for (std::size_t r = 0; r < records.size(); ++r) {
        const PedigreeMember& member = state.members[columns[r]];
        auto& genotypes = records[r].genotypes;
        genotypes.reserve(genotypes.size() + snps);
        for (std::size_t i = 0; i < snps; ++i) {
            const auto [lo, hi] = allelesInOrder(member.haplotype1.alleles[i], member.haplotype2.alleles[i]);
            genotypes.push_back(Genotype{lo, hi});
        }
        if (columns[r] < state.callChanges.size()) {
            Genotype* first = genotypes.data() + (genotypes.size() - snps);
            for (const CallChange& change : state.callChanges[columns[r]]) first[change.snp] = change.shown;
        }
    }
    if (snps > 0 && columns.size() > records.size()) {
        state.warnings.push_back(unusedColumnsWarning(displayName, columns.size(), records.size()));
    }
}

void readReferencePanel(std::span<const int> positions, std::vector<Haplotype>& panel,
                        std::vector<std::string>& warnings, const std::string& path) {
    const std::size_t snps = positions.size();
    LineReader reader(path);
    std::string_view line;
    if (!reader.next(line)) reader.fail("the file is empty, expected a header line of haplotype names");
    requireHeader(reader, line, 1);
    const std::size_t firstNew = panel.size();
    {
        Tokenizer tokens(line);
        tokens.skip(2);
        std::string_view name;
        std::unordered_set<std::string_view> names;
        while (tokens.next(name)) {
            if (!names.insert(name).second) {
                reader.fail("haplotype column " + quoted(name) + " is named twice, expected one name per column");
            }
            Haplotype haplotype;
            haplotype.name = name;
            panel.push_back(std::move(haplotype));
        }
    }
    const std::size_t columns = panel.size() - firstNew;
    // Rows are gathered into a row-major block and handed to the haplotypes a
    // block at a time: appending one allele to each of hundreds of haplotypes
    // per row would touch every haplotype's memory for every SNP.
    constexpr std::size_t kBlockRows = 2048;
    // Grown with the rows, not sized from the header: a header of a million
    // names would otherwise claim a million panels' worth of memory before a
    // single row has shown that the file really is that wide.
    std::vector<char> block;
    std::vector<char> columnBlock;  // the block transposed: one column after another
    std::size_t rows = 0;
    std::size_t blockRows = 0;
    // Rows whose position is that of their SNP in haplotype.phased, and the
    // first row's position, for the message when none is.
    std::size_t samePositions = 0;
    int firstPosition = 0;
    auto flushBlock = [&]() {
        const std::size_t n = blockRows;
        if (columnBlock.size() < n * columns) columnBlock.resize(n * columns);
        transposeBytes(block.data(), n, columns, columnBlock.data());
        for (std::size_t h = 0; h < columns; ++h) {
            Haplotype& haplotype = panel[firstNew + h];
            if (haplotype.alleles.empty() && n == kBlockRows) {
                // A full first block: the rows are real, size for the panel.
                haplotype.alleles.reserve(snps);
            }
            const char* column = columnBlock.data() + h * n;
            haplotype.alleles.insert(haplotype.alleles.end(), column, column + n);
        }
        blockRows = 0;
    };
    while (reader.next(line)) {
        if (isBlankLine(line)) {  // an empty line ends the table
            if (std::string left = linesLeftUnread(reader); !left.empty()) warnings.push_back(std::move(left));
            break;
        }
        Tokenizer tokens(line);
        std::string_view token;
        int position = 0;
        if (!tokens.skip(1) || !tokens.next(token)) reader.fail("expected an SNP identifier and a position");
        if (!parseInt(token, position) || position < 0) {
            reader.fail("expected a base-pair position, got " + quoted(token) + kPositionRange);
        }
        if (rows == snps) {
            // Rows past the marker panel's SNPs are read like the others and
            // never looked at; a longer panel is most likely another file.
            warnings.push_back(reader.name() + " has more SNP rows than haplotype.phased has SNPs (" +
                                     std::to_string(snps) + "); the rows after line " +
                                     std::to_string(reader.lineNumber() - 1) + " are not used");
        }
        if (block.size() < (blockRows + 1) * columns) block.resize((blockRows + 1) * columns);
        char* letters = block.data() + blockRows * columns;
        if (const std::size_t found = tokens.firstLetters(columns, letters); found < columns) {
            reader.fail("expected " + std::to_string(columns) + " alleles (one per header column), found " +
                        std::to_string(found));
        }
        // Only the first byte of a token is kept: it must be a printable ASCII
        // letter, not the first byte of a multi-byte character.
        if (const std::size_t h = firstNonAllele(letters, columns); h < columns) {
            Tokenizer again(line);
            again.skip(2 + static_cast<int>(h));
            again.next(token);
            reader.fail("expected an allele letter in column " + quoted(panel[firstNew + h].name) + ", got " +
                        quoted(token));
        }
        if (tokens.next(token)) {
            reader.fail("more alleles than the header's " + std::to_string(columns) +
                        " haplotype columns, expected one allele per column");
        }
        if (rows < snps && position == positions[rows]) ++samePositions;
        if (rows == 0) firstPosition = position;
        ++rows;
        if (++blockRows == kBlockRows) flushBlock();
    }
    flushBlock();
    if (rows < snps) {
        throw InputError(reader.name(), reader.lineNumber(),
                         "the panel has " + std::to_string(rows) + " SNP rows, expected one per SNP of " +
                             std::string("haplotype.phased") + " (" + std::to_string(snps) + ")");
    }
    if (snps > 0 && samePositions == 0) {
        throw InputError(reader.name(), 0,
                         "none of its " + std::to_string(snps) + " SNP rows has the position of its SNP in "
                         "haplotype.phased (first row " + std::to_string(firstPosition) + ", first SNP " +
                             std::to_string(positions[0]) +
                             "), expected the same panel: this one is of another chromosome or genome build");
    }
    if (samePositions < snps) {
        warnings.push_back(reader.name() + ": " + std::to_string(snps - samePositions) + " of " +
                           std::to_string(snps) +
                           " SNPs have other positions than haplotype.phased; the reference panel's rows are "
                           "matched to SNPs by order");
    }
}

void readReferencePanel(AnalysisState& state, const std::string& path) {
    readReferencePanel(state.snpPositions, state.referencePanel, state.warnings, path);
}

}  // namespace varnock

/*
 * Fills an AnalysisState from text files: the pedigree's people, the founders' alleles at each SNP
 * of the panel, a map position for each SNP and the chromosome's name. The order of calls matters:
 * members and founderMembers must be set and founderIndices drawn before alleles can be placed,
 * and the maps need the snpPositions that the panel gives. Founders get their haplotypes by one of
 * two paths, straight from the panel file or from a PanelIndividuals copy in memory, and both must
 * give the same result. Input that cannot be used ends in an error naming the file, while
 * tolerable oddities are added to state.warnings.
 */
#include "state/loaders.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include <unistd.h>

#include "state/errors.h"
#include "state/numbers.h"
#include "state/pedigree_file.h"
#include "state/text_io.h"

namespace varnock {

// Reads no further than the header, so the count is what the header names, not what the SNP lines
// hold.
int countPanelIndividuals(const std::string& path) {
    LineReader reader(path);
    std::string_view line;
    if (!reader.next(line)) reader.fail("the file is empty, expected a header line and one line per SNP");
    requireHeader(reader, line, 1);
    long columns = 0;
    for (Tokenizer tokens(line); tokens.skip(1);) ++columns;
    // 342 columns give (342 - 2) / 2 = 170 individuals. An odd column left over is dropped (7
    // columns give 2), and a header with fewer than two columns counts as 0, not as a negative
    // number.
    return static_cast<int>(std::max(0L, (columns - 2) / 2));
}

int founderPool(AnalysisState& state, const std::string& panelPath, int requested) {
    return founderPool(state.founderMembers.size(), countPanelIndividuals(panelPath), requested, panelPath);
}

// Works on counts alone and opens no file. With 60 individuals and nothing requested the pool is
// min(170, 60) = 60: 60 founders pass, 61 are refused. A request is never cut down to the panel's
// size but refused when too large.
int founderPool(std::size_t founderCount, int individuals, int requested, const std::string& panelName) {
    const std::string founders = std::to_string(founderCount);
    int pool = requested;
    if (requested <= 0) {
        pool = std::min(kPanelIndividuals, individuals);
    } else if (requested > individuals) {
        throw InputError(panelName, 1,
                         "the founder pool of " + std::to_string(requested) + " individuals (--founder-pool) is larger "
                         "than the panel, whose header names " + std::to_string(individuals) +
                             " (expected at most " + std::to_string(individuals) + ")");
    }
    // Checked after the pool is settled, so it holds for a default pool as well as for a requested
    // one.
    if (static_cast<long>(founderCount) > pool) {
        throw InputError(panelName, 0,
                         "the pedigree has " + founders + " founders, but they are drawn from " +
                             std::to_string(pool) + " panel individuals (expected at most " + std::to_string(pool) +
                             " founders, or a larger --founder-pool on a larger panel)");
    }
    return pool;
}

namespace {

/// Panel individual r's columns are 2 + 2r and 3 + 2r of the header, named
/// SAMPLE_A and SAMPLE_B by varnock prepare and the HapMap layout.
void readFounderSamples(AnalysisState& state, std::string_view header) {
    // Views into `header`, so the header's text must stay in place until the names have been
    // copied out.
    std::vector<std::string_view> columns;
    Tokenizer tokens(header);
    for (std::string_view token; tokens.next(token);) columns.push_back(token);
    state.founderSamples.resize(state.founderIndices.size());
    for (std::size_t j = 0; j < state.founderIndices.size(); ++j) {
        // Individual 3 has columns 8 and 9, counted from 0 with the identifier and position first.
        const std::size_t first = 2 + 2 * static_cast<std::size_t>(state.founderIndices[j]);
        std::string& name = state.founderSamples[j];
        name.clear();
        // A header shorter than the draw leaves the name empty rather than failing; the names do
        // not affect the alleles.
        if (first >= columns.size()) continue;
        name = columns[first];
        const std::string_view second = first + 1 < columns.size() ? columns[first + 1] : std::string_view{};
        // Wraps round for a name shorter than two characters, but is used only after size() > 2
        // has held.
        const std::size_t stem = name.size() - 2;
        // The suffix goes only when both columns agree: "S7_A" beside "S7_B" gives "S7", while
        // "S7_A" beside "S8_B" or beside nothing keeps "S7_A" whole.
        if (name.size() > 2 && name.ends_with("_A") && second.size() == name.size() &&
            second.substr(0, stem) == std::string_view(name).substr(0, stem) && second.ends_with("_B")) {
            name.resize(stem);
        }
    }
}

}  // namespace

// Replaces the pedigree part of the state. The status check comes first, since it decides which
// function picks the carrier.
void loadPedigree(AnalysisState& state, const std::string& path, const std::string& carrier) {
    const PedigreeFile pedigree = readPedigreeFile(path);
    // An unknown status, reduced penetrance or phenocopies: the carriers are
    // drawn given every status, and whether the statuses can occur is the
    // sampler's to say (simulation/carriers.h). Otherwise the affection codes
    // alone decide who carries the allele.
    state.carriersDrawn = !state.diseaseModel.carriersFollowStatuses() ||
                          std::any_of(pedigree.entries.begin(), pedigree.entries.end(),
                                      [](const PedigreeEntry& e) { return !e.affectionKnown; });
    // A sampler left from an earlier pedigree would describe other people.
    state.carrierSampler.reset();
    const std::size_t chosen = state.carriersDrawn ? chooseCarrierFounder(pedigree, carrier)
                                                   : checkDominantModel(pedigree, carrier, state.warnings);
    // These are positions that memberAt later looks up, so members must be filled from the same
    // pedigree.
    state.founderMembers = pedigree.founders;
    state.carrierMember = chosen;
    setPedigreeMembers(state, pedigree);
}

// Pushes members in the order of pedigree.entries, which positions such as founderMembers rely on.
// Each member is made afresh and gets no haplotypes here, so the founders' alleles have to be
// placed after this call.
void setPedigreeMembers(AnalysisState& state, const PedigreeFile& pedigree) {
    state.members.clear();
    state.pedigreeName = pedigree.name;
    for (const PedigreeEntry& entry : pedigree.entries) {
        PedigreeMember member;
        member.id = entry.id;
        member.family = entry.family;
        member.familyId = entry.familyId;
        member.fatherId = entry.fatherId;
        member.motherId = entry.motherId;
        member.sex = entry.sex;
        member.affection = entry.affection;
        member.affectionKnown = entry.affectionKnown;
        member.unknownCode = entry.unknownCode;
        member.line = entry.line;
        state.members.push_back(std::move(member));
    }
}

// Needs founderIndices filled, not empty and in strictly increasing order, since each line is read
// once from left to right. SNPs and alleles are appended to what the state holds, so it expects a
// state with no SNPs and founders with empty haplotypes.
void loadPanelHaplotypes(AnalysisState& state, const std::string& path) {
    LineReader reader(path);
    std::string_view line;
    if (!reader.next(line)) reader.fail("the file is empty, expected a header line and one line per SNP");
    requireHeader(reader, line, 1);
    readFounderSamples(state, line);

    const int lastFounder = *std::max_element(state.founderIndices.begin(), state.founderIndices.end());
    // When the last founder is individual 9, a line needs 2 + 2 * 10 = 22 tokens; columns after
    // that are not looked at.
    const int needed = 2 + 2 * (lastFounder + 1);
    // Bounded access up front: the founders receive the panel's alleles.
    const std::size_t founderCount = state.founderIndices.size();
    // The pointers stay valid because nothing is added to state.members while the lines are read.
    std::vector<PedigreeMember*> founders(founderCount);
    for (std::size_t j = 0; j < founderCount; ++j) founders[j] = &state.memberAt(state.founderMembers.at(j));

    while (reader.next(line)) {
        if (isBlankLine(line)) {  // an empty line ends the table
            // Text after the empty line is not an error, but the user is told, as a stray gap
            // would otherwise cut the panel short unnoticed.
            if (std::string left = linesLeftUnread(reader); !left.empty()) state.warnings.push_back(std::move(left));
            break;
        }
        Tokenizer tokens(line);
        std::string_view rsId, position;
        tokens.next(rsId);
        int pos = 0;
        if (!tokens.next(position)) {
            reader.fail("expected an SNP identifier and a position, found only " + quoted(rsId));
        }
        if (!parseInt(position, pos) || pos < 0) {
            reader.fail("expected a base-pair position, got " + quoted(position) + kPositionRange);
        }
        // The map is matched in one forward pass, so the SNPs must come in
        // chromosome order; equal positions are fine.
        if (!state.snpPositions.empty() && pos < state.snpPositions.back()) {
            reader.fail("position " + std::to_string(pos) + " lies before the previous SNP's " +
                        std::to_string(state.snpPositions.back()) + ", expected the SNPs in increasing position order");
        }
        // The individual whose alleles the tokenizer would give next. For founders 2 and 5 it
        // skips 4 tokens, reads 2's pair and stands at 3, then skips 2 * (5 - 3) = 4 more. A
        // repeated or smaller index could not be reached again and would end in the failure below.
        int individual = 0;
        for (std::size_t j = 0; j < founderCount; ++j) {
            const int target = state.founderIndices[j];
            if (individual < target) individual = tokens.skip(2 * (target - individual)) ? target : -1;
            std::string_view first, second;
            if (individual != target || !tokens.next(first) || !tokens.next(second)) {
                // Counted again from the line's start, because the first tokenizer has already
                // used up an unknown share of the tokens.
                int found = 0;
                for (Tokenizer all(line); all.skip(1);) ++found;
                reader.fail("expected at least " + std::to_string(needed) +
                            " tokens (identifier, position and two alleles for each of the first " +
                            std::to_string(lastFounder + 1) + " individuals), found " + std::to_string(found));
            }
            if (!isAlleleToken(first) || !isAlleleToken(second)) {
                // Quotes the token at fault: the second when the first is fine, otherwise the
                // first.
                reader.fail("expected allele letters for individual " + std::to_string(target) + ", got " +
                            quoted(isAlleleToken(first) ? second : first));
            }
            // One letter per founder and SNP line, so letter i of a haplotype belongs to
            // snpPositions[i].
            founders[j]->haplotype1.appendAllele(first[0]);
            founders[j]->haplotype2.appendAllele(second[0]);
            ++individual;
        }
        state.rsIds.emplace_back(rsId);
        state.snpPositions.push_back(pos);
    }
    if (state.snpPositions.empty()) reader.fail("no SNP lines after the header");
}

// Turns the file's lines (one per SNP) into columns (one per haplotype). It reports no errors
// itself: a result with usable 0 makes foundersFromPanel return false.
PanelIndividuals readPanelIndividuals(const AnalysisState& state, int pool, const std::string& path) {
    PanelIndividuals panel;
    LineReader reader(path);
    std::string_view line;
    if (!reader.next(line)) return panel;
    panel.header = line;
    const std::size_t snps = state.snpCount();
    const std::size_t wanted = 2 * static_cast<std::size_t>(std::max(pool, 0));
    panel.columns.assign(wanted, {});
    // Sized up front so that letters can be stored by index; the check of i against snps below
    // keeps those writes in range.
    for (auto& column : panel.columns) column.resize(snps);
    std::size_t usable = wanted;
    std::size_t i = 0;
    std::vector<char> letters(wanted);
    // The same lines as loadPanelHaplotypes: up to the first empty one.
    while (reader.next(line) && !isBlankLine(line)) {
        // More lines than the store has SNPs: the file is no longer the one the store was loaded
        // from, so nothing of it is kept.
        if (i == snps) return PanelIndividuals{};
        Tokenizer tokens(line);
        tokens.skip(2);
        const std::size_t found = tokens.firstLetters(wanted, letters.data());
        // The smallest count over all lines, so one bad line limits the whole panel. If haplotype
        // 7 is the first without an allele letter, usable is 7, and 7 / 2 = 3 leaves individuals 0
        // to 2, since individual 3 has only one good haplotype.
        usable = std::min(usable, firstNonAllele(letters.data(), found));
        for (std::size_t c = 0; c < found; ++c) panel.columns[c][i] = letters[c];
        ++i;
    }
    if (i != snps) return PanelIndividuals{};
    panel.usable = static_cast<int>(usable / 2);
    panel.columns.resize(2 * static_cast<std::size_t>(panel.usable));
    return panel;
}

// Keeps a pointer to `panel`, which must therefore outlive this object and keep its letters
// unchanged. On any difference the own columns stay, so column() gives the same letters either
// way.
void PanelIndividuals::shareWith(const std::vector<Haplotype>& panel) {
    if (shared || panel.size() < columns.size()) return;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (panel[c].alleles != columns[c]) return;
    }
    columns = {};
    shared = &panel;
}

bool foundersFromPanel(AnalysisState& state, const PanelIndividuals& panel) {
    const auto& drawn = state.founderIndices;
    // Tested before anything is written, which is what lets a false result leave the state
    // untouched. With usable 3, index 2 passes and index 3 does not.
    if (drawn.empty() || *std::max_element(drawn.begin(), drawn.end()) >= panel.usable) return false;
    readFounderSamples(state, panel.header);
    // The written-out return type matters: without it the lambda would return a copy, and the
    // reference handed on by std::function would dangle.
    placeFounders(state, [&](std::size_t column) -> const std::vector<char>& { return panel.column(column); });
    return true;
}

// Overwrites both haplotypes, so it can be called for one draw after another. Unlike the reading
// of the file, it takes founderIndices in any order.
void placeFounders(AnalysisState& state, const std::function<const std::vector<char>&(std::size_t)>& column) {
    const auto& drawn = state.founderIndices;
    for (std::size_t j = 0; j < drawn.size(); ++j) {
        PedigreeMember& member = state.memberAt(state.founderMembers.at(j));
        const auto r = 2 * static_cast<std::size_t>(drawn[j]);
        // Individual 3 gives r = 6, so columns 6 and 7. The pairs hold pointers because the
        // haplotypes must be changed in the member, not in a copy.
        for (auto [haplotype, at] : {std::pair{&member.haplotype1, r}, std::pair{&member.haplotype2, r + 1}}) {
            haplotype->alleles = column(at);
            haplotype->origins.assign(haplotype->alleles.size(), 0);
        }
    }
}

namespace {

/// Each SNP's map position from the map at `path`; SNPs past its end take
/// its last value (with a warning when they are more than a few).
std::vector<double> mapOntoSnps(const std::vector<int>& snpPositions, const std::string& path,
                                std::vector<std::string>& warnings) {
    LineReader reader(path);
    std::string_view line;
    if (reader.next(line)) requireHeader(reader, line, 0);

    std::vector<double> g;
    const std::size_t snps = snpPositions.size();
    // The last map line read, for refusing a map that goes backwards.
    std::optional<MapLine> last;
    // An SNP takes the cM value of the first new map line at or past its position, with no
    // interpolation. With map lines at 200, 300 and 400, SNPs at 100, 250 and 260 take the values
    // of 200, 300 and 400: the line at 300 is spent on 250 and not used again for 260.
    for (std::size_t a = 0; a < snps; ++a) {
        const int position = snpPositions[a];
        // Each SNP starts from p = 0, so it always consumes at least one new map
        // line (for a positive position), even when two SNPs fall between the
        // same two map points.
        long long p = 0;
        double value = 0.0;
        while (p < position && reader.next(line)) {
            if (isBlankLine(line)) continue;
            last = parseMapLine(reader, line, last ? &*last : nullptr);
            value = last->cM;
            // A chromosome spans a few hundred cM; a span beyond this over
            // the panel is a unit or a typing error, and would make the
            // meiosis draw crossovers without end.
            if (!g.empty() && !(value - g.front() <= kMaxMapSpanCm)) {
                std::string span, from;
                appendShortestReal(span, value - g.front());
                appendShortestReal(from, g.front());
                reader.fail("the map spans " + span + " cM over the panel by this line (from " + from +
                            " cM at its first SNP), expected at most " + std::to_string(static_cast<int>(kMaxMapSpanCm)) +
                            " cM (map positions in cM, not in bp or Morgans x 1e6)");
            }
            p = last->position;
        }
        // The lines read on the way fell short of this SNP, so their value is dropped. Later SNPs
        // lie no earlier and could not be reached either.
        if (p < position) break;  // the map has run out
        g.push_back(value);
    }
    if (snps > 0 && g.empty()) {
        throw InputError(reader.name(), 0,
                         "no map line reaches the first SNP's position " + std::to_string(snpPositions[0]) +
                             " (expected lines of: position rate cM, in increasing position order; "
                             "varnock prepare converts maps of other layouts)");
    }
    // A map that stops short leaves the panel's end without crossovers; a
    // stray SNP or two past a map's last point is common and harmless.
    const std::size_t past = snps - g.size();
    // Warns above one percent: of 1000 SNPs, 10 past the end are silent and 11 are reported.
    if (past * 100 > snps) {
        warnings.push_back(reader.name() + ": the map runs out at position " + std::to_string(last->position) +
                           ", before " + std::to_string(past) + " of the " + std::to_string(snps) +
                           " SNPs (from position " + std::to_string(snpPositions[g.size()]) +
                           "); they take its last value, so no crossover falls among them");
    }
    // The fill is the value of the last SNP reached, even if the map had a few lines after it. The
    // result then has one entry per SNP, and equal neighbours mean a distance of 0 cM.
    if (!g.empty()) g.resize(snps, g.back());
    return g;
}

}  // namespace

void loadGeneticMap(AnalysisState& state, const std::string& path) {
    state.geneticPositions = mapOntoSnps(state.snpPositions, path, state.warnings);
}

void loadSexSpecificMaps(AnalysisState& state, const std::string& malePath, const std::string& femalePath) {
    const bool male = ::access(malePath.c_str(), F_OK) == 0, female = ::access(femalePath.c_str(), F_OK) == 0;
    // Cleared before the early return, so maps from an earlier load do not linger when neither
    // file is there.
    state.maleGeneticPositions.clear();
    state.femaleGeneticPositions.clear();
    if (!male && !female) return;
    if (male != female) {
        throw InputError(male ? femalePath : malePath, 0,
                         std::string("cannot open: the ") + (male ? "male" : "female") +
                             " map is there without it (expected both sex-specific maps or neither; varnock "
                             "prepare writes both from a map with male and female columns)");
    }
    state.maleGeneticPositions = mapOntoSnps(state.snpPositions, malePath, state.warnings);
    state.femaleGeneticPositions = mapOntoSnps(state.snpPositions, femalePath, state.warnings);
}

bool isChromosomeName(std::string_view name) {
    if (name.empty()) return false;
    // Read as unsigned so that bytes from 0x80 up, as in UTF-8 letters, are not negative and taken
    // for control characters.
    for (unsigned char c : name) {
        if (c <= ' ' || c == 0x7f) return false;
    }
    return true;
}

void loadChromosomeName(AnalysisState& state, const std::string& path) {
    if (::access(path.c_str(), F_OK) != 0) return;  // not recorded: "unknown" in the outputs
    LineReader reader(path);
    std::string_view line;
    std::string name;
    while (reader.next(line)) {
        if (isBlankLine(line)) continue;
        Tokenizer tokens(line);
        std::string_view first, extra;
        tokens.next(first);
        // Refuses a second token ("chr20 x"), a second line with text, and a name with control
        // characters. Blank lines around the name are skipped.
        if (tokens.next(extra) || !name.empty() || !isChromosomeName(first)) {
            reader.fail("expected one line holding only the chromosome's name (such as chr20), got " + quoted(line));
        }
        name = first;
    }
    // Set after the whole file has been read, so a refused file leaves the old name; a file of
    // blank lines gives an empty one.
    state.chromosome = name;
}

// Takes the first three fields and ignores further ones. `previous` is what carries the order
// check from line to line.
MapLine parseMapLine(const LineReader& reader, std::string_view line, const MapLine* previous) {
    Tokenizer tokens(line);
    std::string_view field[3];
    int count = 0;
    while (count < 3 && tokens.next(field[count])) ++count;
    if (count < 3) {
        reader.fail("expected 3 fields (position, rate, map position in cM), found " + std::to_string(count));
    }
    MapLine parsed;
    if (!parseInt(field[0], parsed.position) || parsed.position < 0) {
        reader.fail("expected a base-pair position, got " + quoted(field[0]) + kPositionRange);
    }
    // parseReal refuses NaN, which would otherwise slip through the order check below, as
    // comparisons with it are false.
    if (!parseReal(field[2], parsed.cM)) reader.fail("expected a map position in cM, got " + quoted(field[2]));
    // Equal values pass: after 300 at 1.2 cM, another 300 at 1.2 is fine, but 400 at 1.1 is
    // refused.
    if (previous && (parsed.position < previous->position || parsed.cM < previous->cM)) {
        reader.fail("the map goes backwards here (position " + std::to_string(parsed.position) + ", " +
                    quoted(field[2]) + " cM after position " + std::to_string(previous->position) +
                    "), expected positions and cM values that never decrease");
    }
    return parsed;
}

}  // namespace varnock

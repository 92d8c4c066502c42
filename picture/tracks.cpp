/*
 * Turns an analysis state and its command records into labelled rows along the chromosome, then
 * renders those rows as an SVG picture or describes one point of it in text. buildTracks collects
 * the rows, layoutTracks gives each a top and a height at the same index, and tracksSvg and
 * trackReadout pair the two by that index, so a layout must come from the same set it is used
 * with. SNP positions have to be in ascending order, because the lookups are binary searches.
 * Segments and runs are half-open ranges of SNP indices, turned into base pairs and then pixels at
 * drawing time. No state is kept between calls.
 */
#include "picture/tracks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/last_run.h"
#include "engine/stage_chain.h"
#include "picture/palette.h"
#include "picture/pedigree.h"
#include "picture/svg_text.h"

namespace varnock {

namespace {

constexpr double kLabelWidth = 200;  // row labels stand left of the axis
constexpr double kRightMargin = 16;
// The cM labels under the axis have their baseline at 52 + 16 = 68 and the grid lines start at 80
// - 4 = 76, so moving the axis or the rows alone can make them collide.
constexpr double kAxisY = 52;
constexpr double kRowsTop = 80;
constexpr double kRowHeight = 16;
// Taller than the other rows because a descent row holds two lanes, one per copy, and each member
// row also carries a circle of radius 4 beside its label.
constexpr double kMemberHeight = 18;
constexpr double kSectionGap = 26;  // room for the members' caption
/// A pixel column with no SNP of its own shows the nearest SNP within this
/// many pixels, so rows stay whole when zoomed in past one SNP a column.
constexpr double kFillPixels = 8;

double rowHeightOf(const Track& track) {
    return track.kind == TrackKind::Haplotypes || track.kind == TrackKind::Genotypes ? kMemberHeight : kRowHeight;
}

bool memberRow(const Track& track) {
    return track.kind == TrackKind::Haplotypes || track.kind == TrackKind::Genotypes;
}

/// The rows under the members' caption: the members and the sharing row
/// that sums up a real family's affected.
bool memberSection(const Track& track) { return memberRow(track) || track.kind == TrackKind::Sharing; }

// Status 0 counts as affected, and only when the status is known. A record of unknown status is
// therefore sorted with the unaffected and has no say in what the affected can share.
bool knownAffected(const GenotypeRecord& r) { return r.statusKnown && r.status == 0; }

/// Per SNP index, whether the affected records can share an allele: some
/// letter is in every affected call (missing calls fit anything). At a SNP
/// of two alleles that is: no two of them homozygous for different ones.
std::vector<std::uint8_t> affectedCanShare(const AnalysisState& state) {
    // Starts at 1, so a SNP at which no affected record has a call stays shareable.
    std::vector<std::uint8_t> can(state.snpCount(), 1);
    for (std::size_t i = 0; i < can.size(); ++i) {
        char common[2] = {0, 0};  // the letters every affected call so far holds
        bool any = false;
        for (const GenotypeRecord& r : state.genotypedIndividuals) {
            // A record whose genotype list is shorter than the SNP count is treated as missing
            // from there on, which also keeps the index in range.
            if (!knownAffected(r) || i >= r.genotypes.size() || isMissing(r.genotypes[i])) continue;
            // A call with no second letter is read as two copies of the first, so it constrains
            // the others like a homozygous one.
            const char first = r.genotypes[i].first, second = r.genotypes[i].second ? r.genotypes[i].second : first;
            if (!any) {
                common[0] = first;
                common[1] = second;
                any = true;
                continue;
            }
            // Strikes out the letters this call lacks; a struck letter never comes back. With
            // calls A/G, G/G, A/A the pair goes from {A, G} to {0, G} to {0, 0}, and the SNP is
            // marked as not shareable although A/G alone fits either of the others.
            for (char& letter : common) {
                if (letter != first && letter != second) letter = 0;
            }
            if (common[0] == 0 && common[1] == 0) {
                can[i] = 0;
                // Further calls cannot restore a letter, so the remaining records need not be
                // read.
                break;
            }
        }
    }
    return can;
}

/// Per SNP index, the first letter in allele order among the genotyped
/// records' calls and the reference panel's haplotypes (0 where none).
std::vector<char> firstAlleles(const AnalysisState& state) {
    std::vector<char> first(state.snpCount(), 0);
    // Keeps the letter of lowest alleleRank seen so far at SNP i. The result does not depend on
    // the order of the records, so every row of a picture agrees on which homozygous class is the
    // "first" one.
    auto see = [&](std::size_t i, char letter) {
        if (letter == 0 || letter == kMissingAllele) return;
        if (first[i] == 0 || alleleRank(letter) < alleleRank(first[i])) first[i] = letter;
    };
    for (const GenotypeRecord& r : state.genotypedIndividuals) {
        for (std::size_t i = 0; i < r.genotypes.size() && i < first.size(); ++i) {
            see(i, r.genotypes[i].first);
            see(i, r.genotypes[i].second);
        }
    }
    // The panel's letters count too, so an allele that no genotyped record carries can still be
    // the first one; a family homozygous for the other letter is then classed as such.
    for (const Haplotype& h : state.referencePanel) {
        for (std::size_t i = 0; i < h.alleles.size() && i < first.size(); ++i) see(i, h.alleles[i]);
    }
    return first;
}

/// The SNP indices [first, last) each pixel column of the axis shows: those
/// whose positions fall in it, else the nearest within kFillPixels.
std::vector<std::pair<int, int>> columnSnps(const TrackSet& set, const TrackLayout& layout) {
    const auto& pos = set.positions;
    const int columns = std::max(0, static_cast<int>(layout.right - layout.left));
    // The pair {0, 0} is an empty range, which drawColumns leaves blank.
    std::vector<std::pair<int, int>> out(static_cast<std::size_t>(columns), {0, 0});
    for (int c = 0; c < columns; ++c) {
        // The end of one column is the start of the next and both bounds use lower_bound, so a SNP
        // lying exactly on a border goes to the right-hand column and is not counted twice.
        const double b0 = layout.bpAt(layout.left + c), b1 = layout.bpAt(layout.left + c + 1);
        const int i0 = static_cast<int>(std::lower_bound(pos.begin(), pos.end(), b0) - pos.begin());
        const int i1 = static_cast<int>(std::lower_bound(pos.begin(), pos.end(), b1) - pos.begin());
        if (i1 > i0) {
            out[static_cast<std::size_t>(c)] = {i0, i1};
            continue;
        }
        // The column is empty, so its centre looks for a neighbour. snpNearest gives 0 for an
        // empty list, hence the emptiness test before its result is used as an index.
        const int near = snpNearest(set, layout.bpAt(layout.left + c + 0.5));
        if (!pos.empty() && std::abs(layout.x(pos[static_cast<std::size_t>(near)]) - (layout.left + c + 0.5)) <= kFillPixels) {
            out[static_cast<std::size_t>(c)] = {near, near + 1};
        }
    }
    return out;
}

/// Draws a row whose colour is decided per pixel column (`colorOf` gives a
/// column's colour, or nullptr to leave it blank), joining equal columns.
template <class ColorOf>
void drawColumns(Svg& svg, const TrackLayout& layout, const std::vector<std::pair<int, int>>& columns, double y,
                 double height, ColorOf colorOf) {
    // The colour of the stretch being gathered and the column it began at. Colours are compared as
    // pointers, not as text, so colorOf should return the same constant for the same colour or the
    // stretch is split into several rectangles.
    const char* running = nullptr;
    int from = 0;
    const int n = static_cast<int>(columns.size());
    // Runs one step past the last column, where the colour is nullptr, so that a stretch reaching
    // the right edge is still written. Colours A, A, B, blank give a rectangle over columns 0 to 2
    // and one over 2 to 3.
    for (int c = 0; c <= n; ++c) {
        const char* color = nullptr;
        if (c < n) {
            const auto [first, last] = columns[static_cast<std::size_t>(c)];
            if (last > first) color = colorOf(first, last);
        }
        if (color == running) continue;
        if (running) svg.rect(layout.left + from, y, c - from, height, running);
        running = color;
        from = c;
    }
}

const char* classColor(GenotypeClass k) {
    switch (k) {
        case GenotypeClass::HomozygousFirst: return palette::kHomozygousFirst;
        case GenotypeClass::Heterozygous: return palette::kHeterozygous;
        case GenotypeClass::HomozygousSecond: return palette::kHomozygousSecond;
        case GenotypeClass::Missing: break;
    }
    // No colour means no mark: the row's background shows through, which is also what the legend
    // shows for "missing".
    return nullptr;
}

const char* className(GenotypeClass k) {
    switch (k) {
        case GenotypeClass::HomozygousFirst: return "homozygous, first allele";
        case GenotypeClass::Heterozygous: return "heterozygous";
        case GenotypeClass::HomozygousSecond: return "homozygous, other allele";
        case GenotypeClass::Missing: break;
    }
    return "missing";
}

std::string callText(const Genotype& g) {
    if (isMissing(g)) return "./.";
    // A call with no second letter prints its first letter twice, matching how genotypeClass and
    // affectedCanShare read it.
    return std::string(1, g.first) + "/" + std::string(1, g.second ? g.second : g.first);
}

/// Thousands separated by commas: 64,123,456.
std::string grouped(long long value) {
    std::string digits = std::to_string(value < 0 ? -value : value), out;
    // A comma goes in wherever the digits still to come are a multiple of three: for 64123 that is
    // at i = 2, with 3 left, giving 64,123. The sign is put back afterwards so it does not upset
    // the count.
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}

/// cM at `bp`, interpolated between the SNPs around it.
double centimorgansAt(const TrackSet& set, double bp) {
    const auto& pos = set.positions;
    const auto& cm = set.centimorgans;
    // Without a map that matches the positions one to one there is nothing to interpolate, and 0
    // is returned; tracksSvg leaves out the cM tick labels in that case.
    if (pos.empty() || cm.size() != pos.size()) return 0;
    const auto it = std::lower_bound(pos.begin(), pos.end(), bp);
    // Before the first SNP and after the last the map is held flat at its end values instead of
    // being extrapolated.
    if (it == pos.begin()) return cm.front();
    if (it == pos.end()) return cm.back();
    const std::size_t k = static_cast<std::size_t>(it - pos.begin());
    const double b0 = pos[k - 1], b1 = pos[k];
    // With SNPs at 100 and 200 bp mapped to 1.0 and 2.0 cM, 150 bp gives 1.0 + 1.0 * 50 / 100 =
    // 1.5. The test on b1 and b0 keeps the division from a zero distance.
    return b1 > b0 ? cm[k - 1] + (cm[k] - cm[k - 1]) * (bp - b0) / (b1 - b0) : cm[k];
}

/// Decimals that tell ticks `step` apart.
int decimalsFor(double step) {
    // Written as a negation so that NaN is caught along with zero and negative steps, for which
    // the logarithm would have no use.
    if (!(step > 0)) return 0;
    // A step of 0.5 has -log10 of about 0.3, rounded up to 1 decimal; a step of 20 gives a
    // negative number, clamped to 0. The 1e-9 keeps a power of ten such as 0.01 from gaining a
    // third decimal through rounding error in the logarithm.
    return std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 6);
}

/// The x extent of SNPs [start, end) in the layout, clipped to the axis, at
/// least 2 pixels wide; false when nothing of it is in view.
bool spanOf(const TrackSet& set, const TrackLayout& layout, const Segment& segment, double& left, double& right) {
    // The range is cut to the SNPs that exist and its exclusive end becomes the last SNP inside.
    // An empty segment, or one wholly outside the list, ends with first > last and returns false
    // with left and right untouched.
    const long long n = static_cast<long long>(set.positions.size());
    const long long first = std::max<long long>(segment.start, 0);
    const long long last = std::min<long long>(segment.end, n) - 1;
    if (first > last) return false;
    double a = layout.x(set.positions[static_cast<std::size_t>(first)]);
    double b = layout.x(set.positions[static_cast<std::size_t>(last)]);
    if (b < layout.left || a > layout.right) return false;
    a = std::max(a, layout.left);
    b = std::min(b, layout.right);
    // A segment of one SNP has a equal to b and would be invisible, as would a short one when
    // zoomed out, so it is widened about its middle.
    if (b - a < 2) {
        const double mid = (a + b) / 2;
        a = std::max(layout.left, mid - 1);
        b = a + 2;
    }
    left = a;
    right = b;
    return true;
}

std::string founderName(const TrackSet& set, int founder, int haplotype) {
    // Covers both a negative founder and an index past the known ids, so callers may pass a run's
    // founder unchecked.
    if (founder < 0 || static_cast<std::size_t>(founder) >= set.founderIds.size()) return "no founder known";
    return "founder " + set.founderIds[static_cast<std::size_t>(founder)] + ", haplotype " +
           std::to_string(haplotype + 1) + (haplotype == 0 ? " (paternal)" : " (maternal)");
}

std::string runColor(const TrackSet& set, const FounderRun& run) {
    // Tested first so that a run without a founder stays grey and cannot be taken for the disease
    // haplotype when diseaseFounder is negative too.
    if (run.founder < 0) return "#bdbdbd";
    if (run.founder == set.diseaseFounder && run.haplotype == 0) return palette::kDiseaseHaplotype;
    return palette::founderColor(static_cast<std::size_t>(run.founder), run.haplotype);
}

}  // namespace

// The smallest of 1, 2, 5 or 10 times a power of ten that cuts the span into at most `count`
// steps. A span of 1,000,000 with count 7 gives raw 142,857 and power 100,000; 1 times that is too
// small, so the step is 200,000. A span that is not positive, or a count under 1, gives 1, so
// callers can divide by the result.
double roundStep(double span, int count) {
    if (!(span > 0) || count < 1) return 1;
    const double raw = span / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0}) {
        if (m * power >= raw) return m * power;
    }
    return 10.0 * power;
}

// Classes a call against the set's first allele at that SNP. A lone letter counts as homozygous,
// and where no first allele is known a homozygous call falls in the first class. With first allele
// A: A/A is first, A/G heterozygous, G/G second.
GenotypeClass genotypeClass(const TrackSet& set, const Genotype& call, std::size_t snp) {
    if (isMissing(call) || call.first == 0) return GenotypeClass::Missing;
    if (call.second != 0 && call.second != call.first) return GenotypeClass::Heterozygous;
    const char first = snp < set.firstAllele.size() ? set.firstAllele[snp] : 0;
    return first == 0 || call.first == first ? GenotypeClass::HomozygousFirst : GenotypeClass::HomozygousSecond;
}

// A row owns its top edge but not its bottom one, so touching rows never both match. Points above
// the rows, in the gap for the members' caption or below the last row give -1.
int TrackLayout::rowAt(double y) const {
    for (std::size_t k = 0; k < rowTop.size(); ++k) {
        if (y >= rowTop[k] && y < rowTop[k] + rowHeight[k]) return static_cast<int>(k);
    }
    return -1;
}

// Index of the SNP closest to `bp`, held to the ends of the list. At equal distance the lower
// index wins: for SNPs at 100 and 200 bp, 150 gives the first. An empty list gives 0, which is not
// a valid index, so callers must rule that out before using it.
int snpNearest(const TrackSet& set, double bp) {
    const auto& pos = set.positions;
    if (pos.empty()) return 0;
    const auto it = std::lower_bound(pos.begin(), pos.end(), bp);
    if (it == pos.begin()) return 0;
    if (it == pos.end()) return static_cast<int>(pos.size()) - 1;
    const auto k = static_cast<int>(it - pos.begin());
    return bp - pos[static_cast<std::size_t>(k - 1)] <= pos[static_cast<std::size_t>(k)] - bp ? k - 1 : k;
}

namespace {

/// A real family's rows: where its affected can share an allele, then each
/// genotyped record's calls, affected first, in the records' order. The
/// records carry their own ids and statuses, so no pedigree need be loaded;
/// a member of the store with the record's id is the one a click picks.
void addRealFamilyRows(TrackSet& set, const AnalysisState& state) {
    // Set before the rows are used, since genotypeClass measures every call against these letters.
    set.firstAllele = firstAlleles(state);
    Track sharing;
    sharing.kind = TrackKind::Sharing;
    sharing.label = "affected can share";
    sharing.canShare = affectedCanShare(state);
    // Goes in ahead of the genotype rows, so this row is the one that opens the members' section:
    // layoutTracks puts the gap and tracksSvg the caption at the first such row.
    set.tracks.push_back(std::move(sharing));
    std::vector<const GenotypeRecord*> records;
    // Pointers are sorted instead of the records, which spares copying the genotype lists; they
    // stay valid because the state is const here and outlives the loop.
    for (const GenotypeRecord& r : state.genotypedIndividuals) records.push_back(&r);
    std::stable_partition(records.begin(), records.end(), [](const GenotypeRecord* r) { return knownAffected(*r); });
    for (const GenotypeRecord* r : records) {
        Track t;
        t.kind = TrackKind::Genotypes;
        t.label = r->id;
        t.affected = knownAffected(*r);
        t.statusKnown = r->statusKnown;
        t.genotypes = r->genotypes;
        // There is no early exit, so if several members share the id the last one is taken. With
        // no match the row keeps its default member.
        for (std::size_t m = 0; m < state.members.size(); ++m) {
            if (state.members[m].id == r->id) t.member = m;
        }
        set.tracks.push_back(std::move(t));
    }
}

}  // namespace

TrackSet buildTracks(const AnalysisState& state, const std::vector<CommandRecord>& records) {
    TrackSet set;
    set.positions = state.snpPositions;
    // Copied only when it has one value per SNP. The rest of the code can then take a non-empty
    // map as indexable by SNP.
    if (state.geneticPositions.size() == state.snpPositions.size()) set.centimorgans = state.geneticPositions;
    set.chromosome = state.chromosomeName();
    for (const auto& m : state.members) set.memberIds.push_back(m.id);
    for (std::size_t j = 0; j < state.founderMembers.size(); ++j) {
        const std::size_t f = state.founderMembers[j];
        // A founder index outside the member list is shown as its number, which keeps founderIds
        // in step with founderMembers.
        set.founderIds.push_back(f < state.members.size() ? state.members[f].id : std::to_string(f));
        // This is the carrier's place among the founders, not its member index, because the runs'
        // founder numbers and the founder palette count the same way.
        if (f == state.carrierMember) set.diseaseFounder = static_cast<int>(j);
    }
    if (set.empty()) {
        set.note = "No data loaded.";
        return set;
    }
    Track markers;
    markers.kind = TrackKind::Markers;
    markers.label = "markers (" + grouped(static_cast<long long>(state.snpCount())) + ")";
    set.tracks.push_back(std::move(markers));

    // One past the last run in the records, or 0 when there is none; the run itself is therefore
    // at from - 1 and the commands that followed it start at from.
    const std::size_t from = afterLastRun(records);
    if (from == 0) {
        set.note = "No compute run yet: run \"start to compute\" from the operation menu.";
        return set;
    }
    const CommandRecord& run = records[from - 1];
    const bool simulated = run.name == "compute";
    if (simulated) {
        // The record's end is the last SNP inside the region, while segments exclude their end,
        // hence the + 1: 10 to 19 becomes [10, 20). The same value feeds both the row below and
        // the band behind all rows.
        set.trueRegion = Segment{run.diseasedStart, run.diseasedEnd + 1};
        set.diseaseSnp = run.run.parameters.diseasePosition;
        Track truth;
        truth.kind = TrackKind::TrueRegion;
        truth.label = "true region";
        truth.segments = {*set.trueRegion};
        set.tracks.push_back(std::move(truth));
    }
    for (const NamedStage& stage : stageTable(run.run)) {
        Track t;
        t.label = stage.name;
        t.segments = *stage.segments;
        set.tracks.push_back(std::move(t));
    }
    if (run.run.detector == Detector::Shared) {
        Track t;
        t.kind = TrackKind::SharedRegions;
        t.label = "shared regions";
        for (const SharedRegion& r : run.run.shared) {
            // Segments and LODs are pushed together so that index k means the same region in both;
            // trackReadout relies on it.
            t.segments.push_back({r.start, r.end});
            t.lods.push_back(r.lod);
        }
        set.tracks.push_back(std::move(t));
    }
    // Expects one name for each record from `from` on, in order, as names[k - from] is read for
    // each of them.
    const std::vector<std::string> names = followUpNames(records, from);
    for (std::size_t k = from; k < records.size(); ++k) {
        Track t;
        t.kind = records[k].name == "gap-match" ? TrackKind::GapFinds : TrackKind::Stage;
        t.label = names[k - from];
        t.segments = records[k].segments;
        set.tracks.push_back(std::move(t));
    }
    // The longest segment the last command left, as the evaluation takes it
    // (the last of the longest).
    const std::vector<Segment>& last = records.back().name == "gap-match" ? state.segments : records.back().segments;
    for (const Segment& s : last.empty() ? state.segments : last) {
        // The >= lets a later segment replace an equal one: lengths 5, 8, 8 leave the third.
        if (!set.longest || s.length() >= set.longest->length()) set.longest = s;
    }

    // Founder descent is known only for simulated data, so a real family gets its calls as rows
    // and the function ends here.
    if (!simulated) {
        addRealFamilyRows(set, state);
        return set;
    }
    // The genotyped members, affected first, each in pedigree order: as the
    // run matched children.ped's lines to members (without ids, the last
    // runInputCount members).
    std::vector<std::pair<std::size_t, bool>> genotyped = genotypedWithStatus(state);
    // Stable, so that pedigree order survives within the affected and within the rest.
    std::stable_partition(genotyped.begin(), genotyped.end(), [](const auto& g) { return g.second; });
    const std::vector<MemberDescent> descent = founderDescent(state);
    for (const auto& [member, affected] : genotyped) {
        Track t;
        t.kind = TrackKind::Haplotypes;
        t.label = state.members[member].id;
        t.member = member;
        t.affected = affected;
        // A member beyond the descent list keeps an empty descent and is drawn as a bare row.
        if (member < descent.size()) t.descent = descent[member];
        set.tracks.push_back(std::move(t));
    }
    return set;
}

TrackLayout layoutTracks(const TrackSet& set, const TrackViewport& viewport) {
    TrackLayout layout;
    layout.left = kLabelWidth;
    // The axis is at least 50 pixels wide however small the viewport, so there are pixel columns
    // to draw in and a positive width to scale by.
    layout.right = std::max(kLabelWidth + 50, viewport.width - kRightMargin);
    layout.axisY = kAxisY;
    layout.top = kRowsTop;
    layout.fromBp = viewport.fromBp;
    // An empty or reversed range becomes one base pair wide, so the span that scales and tick
    // steps are computed from is never zero.
    layout.toBp = viewport.toBp > viewport.fromBp ? viewport.toBp : viewport.fromBp + 1;
    double y = kRowsTop;
    bool members = false;
    for (const Track& track : set.tracks) {
        // The gap is added once, before the first row of the members' section. Markers, true
        // region and one stage sit at 80, 96 and 112; a sharing row after them starts at 128 + 26
        // = 154, not 128.
        if (memberSection(track) && !members) {
            members = true;
            y += kSectionGap;
        }
        layout.rowTop.push_back(y);
        layout.rowHeight.push_back(rowHeightOf(track));
        y += rowHeightOf(track);
    }
    // Must hold in the same cases as the two legend conditions in tracksSvg. The legends are
    // written 26 pixels below the last row and need the 44 pixels; with only 12 they would fall
    // outside the picture.
    const bool legend = std::any_of(set.tracks.begin(), set.tracks.end(), [&](const Track& t) {
        return t.kind == TrackKind::Genotypes || (t.kind == TrackKind::Haplotypes && !set.founderIds.empty());
    });
    layout.height = y + (legend ? 44 : 12);
    return layout;
}

std::string tracksSvg(const TrackSet& set, const TrackViewport& viewport) {
    const TrackLayout layout = layoutTracks(set, viewport);
    // Follows the layout's right edge, so a viewport narrower than the minimum axis widens the
    // picture instead of cutting it off.
    const double width = std::max<double>(viewport.width, layout.right + kRightMargin);
    // SVG paints in document order. `back` is written out ahead of `svg`, so grid, bands and row
    // backgrounds can be added at any point and still lie beneath the marks and text.
    Svg back, svg;
    // Returning here also guarantees at least one row, which the call to rowTop.back() further
    // down needs.
    if (set.empty() || set.tracks.empty()) {
        svg.text(16, 30, set.note.empty() ? "Nothing to show." : set.note, 13);
        return svgHeader(width, 60, "varnock tracks") + svg.out + "</svg>\n";
    }
    const double spanBp = layout.toBp - layout.fromBp;
    // These are the SNPs nearest to the two ends of the view, so when zoomed in between SNPs they
    // may lie just outside it.
    const int firstSnp = snpNearest(set, layout.fromBp), lastSnp = snpNearest(set, layout.toBp);
    const double cmFrom = centimorgansAt(set, layout.fromBp), cmTo = centimorgansAt(set, layout.toBp);

    // What is shown.
    char head[256];
    std::snprintf(head, sizeof head, "chromosome %s: %s\u2013%s bp (%s Mb, %.3f cM), SNP index %d\u2013%d",
                  set.chromosome.c_str(), grouped(std::llround(layout.fromBp)).c_str(),
                  grouped(std::llround(layout.toBp)).c_str(), fixedText(spanBp / 1e6, 3).c_str(), cmTo - cmFrom,
                  firstSnp, lastSnp);
    svg.text(16, 18, head, 13, "start", palette::kText, true);
    if (!set.note.empty()) svg.text(layout.right, 18, set.note, 12, "end", palette::kMutedText);

    // The axis: ticks in bp (Mb) above, the same places in cM below.
    const double step = roundStep(spanBp, std::max(2, static_cast<int>((layout.right - layout.left) / 120)));
    const int bpDecimals = decimalsFor(step / 1e6);
    // The average cM between two ticks. One more decimal than that needs is printed, because the
    // map's rate varies and neighbouring ticks can differ by less than the average. Without a map
    // this is 0 and decimalsFor copes with it.
    const double cmStep = std::abs(cmTo - cmFrom) / std::max(1.0, spanBp / step);
    const int cmDecimals = std::max(1, decimalsFor(cmStep) + 1);
    svg.line(layout.left, kAxisY, layout.right, kAxisY, palette::kMarker);
    svg.text(layout.left - 10, kAxisY - 8, "position (Mb)", 11, "end", palette::kMarker);
    svg.text(layout.left - 10, kAxisY + 16, "genetic map (cM)", 11, "end", palette::kMarker);
    std::vector<double> ticks;
    // Ticks stand on multiples of the step, so they keep round values while the view is panned:
    // from 1.3 Mb with a step of 0.5 Mb the first is at 1.5 Mb. The small slack keeps a last tick
    // that repeated addition has pushed just past the end.
    for (double t = std::ceil(layout.fromBp / step) * step; t <= layout.toBp + step * 1e-9; t += step) {
        const double x = layout.x(t);
        ticks.push_back(x);
        svg.line(x, kAxisY - 4, x, kAxisY + 4, palette::kMarker);
        svg.text(x, kAxisY - 8, fixedText(t / 1e6, bpDecimals), 11, "middle", palette::kMarker);
        if (!set.centimorgans.empty()) {
            svg.text(x, kAxisY + 16, fixedText(centimorgansAt(set, t), cmDecimals), 11, "middle", palette::kMarker);
        }
    }
    const double bottom = layout.rowTop.back() + layout.rowHeight.back();
    for (double x : ticks) back.line(x, kRowsTop - 4, x, bottom, palette::kGrid);

    // Under the rows: the true region's band and the disease SNP.
    if (set.trueRegion) {
        double a = 0, b = 0;
        if (spanOf(set, layout, *set.trueRegion, a, b)) back.rect(a, kRowsTop - 4, b - a, bottom - kRowsTop + 4, palette::kTrueRegion, 0.10);
    }
    if (set.diseaseSnp >= 0 && static_cast<std::size_t>(set.diseaseSnp) < set.positions.size()) {
        const double x = layout.x(set.positions[static_cast<std::size_t>(set.diseaseSnp)]);
        // Goes into `svg` before any row does, so it shows over the row backgrounds but under the
        // rows' marks. Out of view it is left out, not moved to the edge.
        if (x >= layout.left && x <= layout.right) svg.line(x, kRowsTop - 4, x, bottom, palette::kTrueRegion, 1.2, "4 3");
    }

    bool captioned = false;
    // The columns depend on the set and the layout alone, so the sharing row and all genotype rows
    // use one list; pictures without such rows skip the work.
    std::vector<std::pair<int, int>> columns;  // built for the first row drawn by columns
    for (std::size_t k = 0; k < set.tracks.size(); ++k) {
        const Track& track = set.tracks[k];
        const double top = layout.rowTop[k], h = layout.rowHeight[k];
        // The same test as in layoutTracks, so the caption lands in the gap that was left above
        // this row.
        if (memberSection(track) && !captioned) {
            captioned = true;
            svg.text(16, top - 8,
                     track.kind == TrackKind::Haplotypes
                         ? "Genotyped members (filled: affected): each copy coloured by the founder haplotype it "
                           "descends from; purple is the disease haplotype"
                         : "Genotyped members of a real family (filled: affected; no descent is known): each call "
                           "coloured by its class; teal where the affected can share an allele",
                     12, "start", palette::kText, true);
        }
        if (memberRow(track) && track.member == viewport.highlightMember) back.rect(0, top, width, h, palette::kHighlight, 0.18);
        std::string label = track.label;
        if (track.kind == TrackKind::Stage || track.kind == TrackKind::GapFinds ||
            track.kind == TrackKind::SharedRegions) {
            label += " (" + std::to_string(track.segments.size()) + ")";
        }
        svg.text(layout.left - (memberRow(track) ? 22 : 10), top + h - 4, label, 11, "end");
        if (memberRow(track)) {
            // The standard symbol's fill: dark for affected.
            svg.circle(layout.left - 12, top + h / 2, 4, track.affected ? palette::kAffected : palette::kUnaffected,
                       palette::kText, 1);
        }
        // Comes after the highlight in `back` and so is painted over it; the highlight remains
        // around the strip and behind the label.
        back.rect(layout.left, top + 2, layout.right - layout.left, h - 4, palette::kTrackBackground);
        switch (track.kind) {
            case TrackKind::Markers: {
                // A tick in every pixel column that holds a SNP, joined into runs.
                const auto& pos = set.positions;
                // Only columns that really hold a SNP are marked here. columnSnps is not used,
                // since it fills empty columns from their neighbours and would hide the gaps in
                // marker coverage. The extra step at c == columns closes a run that reaches the
                // right edge.
                int runStart = -1;
                const int columns = static_cast<int>(layout.right - layout.left);
                for (int c = 0; c <= columns; ++c) {
                    bool any = false;
                    if (c < columns) {
                        const double b0 = layout.bpAt(layout.left + c), b1 = layout.bpAt(layout.left + c + 1);
                        const auto it = std::lower_bound(pos.begin(), pos.end(), b0);
                        any = it != pos.end() && *it < b1;
                    }
                    if (any && runStart < 0) runStart = c;
                    if (!any && runStart >= 0) {
                        svg.rect(layout.left + runStart, top + 3, c - runStart, h - 6, palette::kMarker, 0.8);
                        runStart = -1;
                    }
                }
                break;
            }
            case TrackKind::TrueRegion:
            case TrackKind::Stage:
            case TrackKind::SharedRegions:
            case TrackKind::GapFinds: {
                const char* color = track.kind == TrackKind::TrueRegion ? palette::kTrueRegion
                                    : track.kind == TrackKind::GapFinds ? palette::kGapFind
                                                                        : palette::kSegment;
                for (const Segment& s : track.segments) {
                    double a = 0, b = 0;
                    if (spanOf(set, layout, s, a, b)) svg.rect(a, top + 3, b - a, h - 6, color);
                }
                break;
            }
            case TrackKind::Haplotypes: {
                // With h = 18 each lane is 6 high: the first copy spans 2.5 to 8.5 below the row's
                // top and the second 9.5 to 15.5, one pixel apart. trackReadout picks the copy by
                // the row's halves, which matches this order.
                const double lane = (h - 6) / 2;
                for (const auto& [runs, y] : {std::pair{&track.descent.haplotype1, top + 2.5},
                                              std::pair{&track.descent.haplotype2, top + 3.5 + lane}}) {
                    for (const FounderRun& run : *runs) {
                        double a = 0, b = 0;
                        if (spanOf(set, layout, run.snps, a, b)) svg.rect(a, y, b - a, lane, runColor(set, run));
                    }
                }
                break;
            }
            case TrackKind::Sharing: {
                if (columns.empty()) columns = columnSnps(set, layout);
                drawColumns(svg, layout, columns, top + 3, h - 6, [&](int first, int last) -> const char* {
                    // One SNP that rules sharing out blanks the whole column, so an exclusion
                    // stays visible when many SNPs fall in one pixel. This is stricter than the
                    // majority rule of the genotype rows.
                    for (int i = first; i < last; ++i) {
                        if (static_cast<std::size_t>(i) < track.canShare.size() && !track.canShare[static_cast<std::size_t>(i)]) {
                            return nullptr;
                        }
                    }
                    return palette::kCanShare;
                });
                break;
            }
            case TrackKind::Genotypes: {
                // A column of several SNPs shows the class most of its
                // calls have (missing calls only where all are missing).
                if (columns.empty()) columns = columnSnps(set, layout);
                drawColumns(svg, layout, columns, top + 3, h - 6, [&](int first, int last) -> const char* {
                    // Indexed by the value of GenotypeClass: the code relies on Missing being 3
                    // and the other classes 0 to 2.
                    int count[4] = {0, 0, 0, 0};
                    for (int i = first; i < last && static_cast<std::size_t>(i) < track.genotypes.size(); ++i) {
                        const auto snp = static_cast<std::size_t>(i);
                        ++count[static_cast<int>(genotypeClass(set, track.genotypes[snp], snp))];
                    }
                    // Starts from missing and gives way to any class with a call, however many are
                    // missing. Going down with >= lets the lower class win a tie: counts {2, 0, 2,
                    // 5} pick 2 first and end at 0.
                    int best = 3;
                    for (int k = 2; k >= 0; --k) {
                        if (count[k] > 0 && (best == 3 || count[k] >= count[best])) best = k;
                    }
                    return classColor(static_cast<GenotypeClass>(best));
                });
                break;
            }
        }
    }

    // The founders' colours.
    if (!set.founderIds.empty() &&
        std::any_of(set.tracks.begin(), set.tracks.end(), [](const Track& t) { return t.kind == TrackKind::Haplotypes; })) {
        double x = 16;
        const double y = bottom + 26;
        svg.text(x, y, "founders:", 11, "start", palette::kMutedText);
        x += 62;
        // Stops when the line nears the right edge, so with many founders the later ones are not
        // listed.
        for (std::size_t j = 0; j < set.founderIds.size() && x < width - 80; ++j) {
            for (int h = 0; h < 2; ++h) {
                const bool disease = static_cast<int>(j) == set.diseaseFounder && h == 0;
                svg.rect(x, y - 9 + h * 5, 14, 5, disease ? palette::kDiseaseHaplotype : palette::founderColor(j, h));
            }
            svg.text(x + 18, y, set.founderIds[j], 11);
            // The width of the text is not measured; 7 pixels a character is an estimate that
            // spaces the entries.
            x += 26 + 7.0 * static_cast<double>(set.founderIds[j].size());
        }
    }
    // The genotype classes' colours.
    if (std::any_of(set.tracks.begin(), set.tracks.end(), [](const Track& t) { return t.kind == TrackKind::Genotypes; })) {
        double x = 16;
        const double y = bottom + 26;
        for (const auto& [color, name] :
             {std::pair{palette::kHomozygousFirst, "homozygous, first allele"}, {palette::kHeterozygous, "heterozygous"},
              {palette::kHomozygousSecond, "homozygous, other allele"}, {palette::kTrackBackground, "missing"},
              {palette::kCanShare, "the affected can share an allele"}}) {
            svg.outlined(x, y - 9, 14, 10, color, palette::kGrid);
            svg.text(x + 18, y, name, 11);
            x += 40 + 6.2 * static_cast<double>(std::string_view(name).size());
        }
    }
    return svgHeader(width, layout.height, "varnock tracks") + back.out + svg.out + "</svg>\n";
}

// Describes the point x, y of a picture drawn with this layout, or returns an empty string off the
// rows or the axis. It names the nearest SNP, however far that is from x, then adds what the row's
// kind knows about that SNP.
std::string trackReadout(const TrackSet& set, const TrackLayout& layout, double x, double y) {
    const int row = layout.rowAt(y);
    if (row < 0 || set.empty() || x < layout.left || x > layout.right) return {};
    const Track& track = set.tracks[static_cast<std::size_t>(row)];
    const int snp = snpNearest(set, layout.bpAt(x));
    std::string text = track.label;
    const bool member = memberRow(track);
    int copy = 0;
    if (member) {
        // The upper half of the row is the first copy, as the lanes are drawn. For genotype rows
        // the value is worked out but not printed, since their calls do not tell the copies apart.
        copy = y - layout.rowTop[static_cast<std::size_t>(row)] < layout.rowHeight[static_cast<std::size_t>(row)] / 2 ? 0 : 1;
        text = "member " + track.label +
               (track.affected ? " (affected)" : track.statusKnown ? " (unaffected)" : " (status unknown)");
        if (track.kind == TrackKind::Haplotypes) text += copy == 0 ? ", paternal copy" : ", maternal copy";
    }
    text += "; SNP index " + std::to_string(snp) + "; position " +
            grouped(set.positions[static_cast<std::size_t>(snp)]) + " bp";
    if (static_cast<std::size_t>(snp) < set.centimorgans.size()) {
        text += "; genetic position " + fixedText(set.centimorgans[static_cast<std::size_t>(snp)], 4) + " cM";
    }
    if (track.kind == TrackKind::Genotypes) {
        const auto at = static_cast<std::size_t>(snp);
        // A record with fewer calls than there are SNPs reads as missing here, as it does in
        // affectedCanShare.
        const Genotype call = at < track.genotypes.size() ? track.genotypes[at] : kMissingGenotype;
        text += "; call " + callText(call) + " (" + className(genotypeClass(set, call, at)) + ")";
    } else if (track.kind == TrackKind::Sharing) {
        const auto at = static_cast<std::size_t>(snp);
        if (at < track.canShare.size() && !track.canShare[at]) {
            std::string calls;
            // Collects the calls behind the verdict from the affected genotype rows, leaving out
            // missing ones as affectedCanShare does, so the text shows the letters that conflict,
            // for example "A/A" against "G/G".
            for (const Track& t : set.tracks) {
                if (t.kind != TrackKind::Genotypes || !t.affected || at >= t.genotypes.size()) continue;
                if (isMissing(t.genotypes[at])) continue;
                calls += (calls.empty() ? "" : ", ") + t.label + " " + callText(t.genotypes[at]);
            }
            text += "; no allele is in every affected call here (" + calls + ")";
        } else {
            text += "; the affected can share an allele here";
        }
    } else if (track.kind == TrackKind::SharedRegions) {
        for (std::size_t k = 0; k < track.segments.size(); ++k) {
            const Segment& s = track.segments[k];
            if (snp >= s.start && snp < s.end) {
                // Regions are numbered from 1 in the text, while the bounds are printed as the
                // half-open SNP indices used internally. The first region that holds the SNP is
                // reported.
                text += "; region " + std::to_string(k + 1) + " [" + std::to_string(s.start) + ", " +
                        std::to_string(s.end) + "), LOD " + fixedText(k < track.lods.size() ? track.lods[k] : 0, 2);
                break;
            }
        }
    } else if (track.kind == TrackKind::Haplotypes) {
        for (const FounderRun& run : copy == 0 ? track.descent.haplotype1 : track.descent.haplotype2) {
            if (snp >= run.snps.start && snp < run.snps.end) {
                text += "; from " + founderName(set, run.founder, run.haplotype);
                // The last test keeps a run without a founder from being called the disease
                // haplotype when diseaseFounder is negative as well.
                if (run.founder == set.diseaseFounder && run.haplotype == 0 && run.founder >= 0) {
                    text += ", the disease haplotype";
                }
            }
        }
    } else if (!member) {
        for (const Segment& s : track.segments) {
            if (snp >= s.start && snp < s.end) {
                text += "; inside [" + std::to_string(s.start) + ", " + std::to_string(s.end) + ")";
                break;
            }
        }
    }
    return text;
}

}  // namespace varnock

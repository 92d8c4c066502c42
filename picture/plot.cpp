/*
 * Turns the state and the list of finished commands into one SVG string. The last compute or
 * detect record decides what is drawn: its stages and the follow-ups become rows of segments, and
 * after a compute run the genotyped members' carrier stretches follow below. Scale turns base
 * pairs and SNP ranges into x positions or pixel columns, and the row helpers draw from those.
 * Layout runs from top to bottom through a single y that each block moves on, so anything spanning
 * the full height is drawn at the end. Shapes collect in two buffers, one for backgrounds and one
 * for content, joined once the height is known.
 */
#include "picture/plot.h"

#include "engine/last_run.h"
#include "engine/stage_chain.h"
#include "picture/palette.h"
#include "picture/svg_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "simulation/descent.h"
#include "state/text_io.h"

namespace varnock {

namespace {

constexpr double kWidth = 1200;
constexpr double kLeft = 200;    // the labels stand left of this
constexpr double kRight = 1170;
// 1170 - 200 gives 970 columns. Every per-column vector below has this length, and column c covers
// the pixel from kLeft + c to kLeft + c + 1.
constexpr int kColumns = static_cast<int>(kRight - kLeft);  // one per pixel of the panel

// The kinds' colours, shared with every picture made for reading.
constexpr const char* kTrueColor = palette::kTrueRegion;
constexpr const char* kSegmentColor = palette::kSegment;
constexpr const char* kGapColor = palette::kGapFind;
constexpr const char* kCarrierColor = palette::kDiseaseHaplotype;
constexpr const char* kAffectedColor = palette::kAffected;
constexpr const char* kUnaffectedColor = palette::kMutedText;
constexpr const char* kTextColor = palette::kText;

std::string number(double value) { return svgNumber(value); }

/// Places base pairs and SNP segments on the panel's x range.
class Scale {
public:
    // Keeps a reference to the state's positions, so the state must outlive the Scale. The first
    // and last entries are taken as the panel's bounds, which relies on the positions being in
    // ascending order.
    explicit Scale(const AnalysisState& state) : positions_(state.snpPositions) {
        if (!positions_.empty()) {
            lo_ = positions_.front();
            hi_ = positions_.back();
        }
        // With one SNP, or with all SNPs at one position, the range would be zero and x() would
        // divide by zero; one base pair of width prevents that.
        if (hi_ <= lo_) hi_ = lo_ + 1;
    }
    // Linear: lo maps to 200, hi to 1170 and the midpoint to 685. Nothing is clipped here, so a
    // position off the panel gets an x outside it; span() does the clipping for segments.
    double x(double bp) const { return kLeft + (bp - lo_) / (hi_ - lo_) * (kRight - kLeft); }
    double lo() const { return lo_; }
    double hi() const { return hi_; }
    bool empty() const { return positions_.empty(); }
    /// The x extent of SNPs [start, end), clipped to the panel, at least
    /// 1.5 pixels wide so that a short segment still shows; false when
    /// nothing of it lies on the panel.
    bool span(const Segment& segment, double& left, double& right) const {
        // Turns the half-open range into an inclusive pair of SNPs on the panel. With 100 SNPs,
        // [-5, 10) becomes 0 to 9, while [100, 120) gives first 100 and last 99 and is refused. An
        // empty panel makes last -1, so the positions are not indexed.
        const long long n = static_cast<long long>(positions_.size());
        const long long first = std::max<long long>(segment.start, 0);
        const long long last = std::min<long long>(segment.end, n) - 1;
        if (first > last) return false;
        left = x(positions_[static_cast<std::size_t>(first)]);
        right = std::max(x(positions_[static_cast<std::size_t>(last)]), left + 1.5);
        return true;
    }
    /// The pixel columns [from, to] that SNPs [start, end) touch.
    bool columns(const Segment& segment, int& from, int& to) const {
        double left = 0, right = 0;
        if (!span(segment, left, right)) return false;
        // Relative to the panel's left edge, an extent from 10.2 to 11.7 touches columns 10 and
        // 11. One ending at exactly 12.0 also stops at column 11, because ceil minus one leaves
        // out a column that is merely reached.
        from = std::clamp(static_cast<int>(left - kLeft), 0, kColumns - 1);
        // The minimum width can carry the right edge past the panel for a segment at the last SNP,
        // so both ends are clamped to valid columns. Using from as the lower bound keeps at least
        // one column.
        to = std::clamp(static_cast<int>(std::ceil(right - kLeft)) - 1, from, kColumns - 1);
        return true;
    }

private:
    const std::vector<int>& positions_;
    // These defaults stay in force for an empty panel and keep x() finite.
    double lo_ = 0, hi_ = 1;
};

/// Ticks every 1, 2 or 5 times a power of ten Mb, about ten over the panel.
double tickStep(double spanMb) {
    // A span of 150 Mb gives raw 15 and power 10; 1 × 10 is too small and 2 × 10 is enough, so
    // ticks stand 20 Mb apart. For 80 Mb, raw is 8 and power 1; even 5 falls short, so the
    // fallback returns 10.
    const double raw = spanMb / 10.0;
    // The logarithm of zero would give a power of zero and thus a step of zero, on which the
    // caller's tick loop would not advance. A raw value that is not positive therefore counts as
    // 1.
    const double power = std::pow(10.0, std::floor(std::log10(raw > 0 ? raw : 1.0)));
    for (double m : {1.0, 2.0, 5.0}) {
        if (m * power >= raw) return m * power;
    }
    return 10.0 * power;
}

// Three decimals resolve a thousand base pairs: 12345678 is written as 12.346.
std::string megabases(double bp) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", bp / 1e6);
    return text;
}

/// One genotyped member: pedigree index and affection as detection read it
/// (children.ped: 0 affected).
struct Track {
    std::size_t member;
    bool affected;
};

/// Per pixel column: how many of `members` carry the disease haplotype there
/// (on either haplotype).
std::vector<int> carrierCounts(const Scale& scale, const std::vector<CarrierStretches>& stretches,
                               const std::vector<Track>& members) {
    std::vector<int> counts(kColumns, 0);
    // Flags for one member at a time. Because they are set and not summed, a member with both
    // haplotypes, or several runs, over one column still counts once there.
    std::vector<char> covered(kColumns);
    for (const Track& track : members) {
        // A member without an entry in stretches adds nothing to the counts. The callers divide by
        // the full group size, so such a member weighs in as not carrying.
        if (track.member >= stretches.size()) continue;
        std::fill(covered.begin(), covered.end(), 0);
        for (const auto* runs : {&stretches[track.member].haplotype1, &stretches[track.member].haplotype2}) {
            for (const Segment& run : *runs) {
                int from = 0, to = 0;
                if (!scale.columns(run, from, to)) continue;
                // to is the last column touched, hence the + 1 for the exclusive end that
                // std::fill expects.
                std::fill(covered.begin() + from, covered.begin() + to + 1, 1);
            }
        }
        for (int c = 0; c < kColumns; ++c) counts[static_cast<std::size_t>(c)] += covered[static_cast<std::size_t>(c)];
    }
    return counts;
}

/// A row of runs of equal shade: column c at opacity share[c], in ten steps.
void shadeRow(Svg& svg, const std::vector<double>& share, double y, double height) {
    // Rounding to tenths lets neighbouring columns with nearly equal shares merge into one
    // rectangle: 0.32 and 0.34 both become 0.3. Comparing the results with == works because equal
    // tenths come out of the same calculation. A share below 0.05 rounds to 0 and is not drawn.
    auto level = [&](int c) { return std::round(share[static_cast<std::size_t>(c)] * 10.0) / 10.0; };
    for (int c = 0; c < kColumns;) {
        const double l = level(c);
        int end = c + 1;
        while (end < kColumns && level(end) == l) ++end;
        if (l > 0) svg.rect(kLeft + c, y, end - c, height, kCarrierColor, std::max(l, 0.1));
        c = end;
    }
}

/// The share of `members` carrying per column as a filled profile.
void profileRow(Svg& back, Svg& svg, const std::vector<int>& counts, std::size_t members, double y,
                double height) {
    back.rect(kLeft, y, kRight - kLeft, height, "#f5f5f5");
    back.line(kLeft, y, kRight, y, "#bdbdbd", 0.6, "2 2");
    // An empty group keeps its background and dashed top line but gets no profile; going on would
    // divide by zero.
    if (members == 0) return;
    std::string path = "<path d=\"M" + number(kLeft) + " " + number(y + height);
    for (int c = 0; c < kColumns; ++c) {
        // SVG's y grows downwards, so a larger share means a smaller top. With height 34 and 3 of
        // 4 members carrying, top is y + 34 - 25.5 = y + 8.5.
        const double top = y + height - height * counts[static_cast<std::size_t>(c)] / static_cast<double>(members);
        // Two points per column, one at each edge, draw flat steps; a single point would slope
        // from one column to the next and suggest shares between them.
        path += " L" + number(kLeft + c) + " " + number(top) + " L" + number(kLeft + c + 1) + " " + number(top);
    }
    // Goes down to the baseline and closes the outline, so the fill covers the area between the
    // profile and the bottom of the row.
    path += " L" + number(kRight) + " " + number(y + height) + " Z\" fill=\"" + kCarrierColor +
            "\" fill-opacity=\"0.75\"/>\n";
    svg.out += path;
}

}  // namespace

std::string renderPlot(const AnalysisState& state, const std::vector<CommandRecord>& records) {
    const Scale scale(state);
    Svg back, front;  // grid and bands under everything else
    double y = 28;

    // The last compute run (or detect run on a real family's genotypes) and
    // what came after it.
    std::size_t lastCompute = records.size();
    // The later match overwrites the earlier one, leaving the last run's index. records.size()
    // stands for no run at all.
    for (std::size_t k = 0; k < records.size(); ++k) {
        if (records[k].name == "compute" || records[k].name == "detect") lastCompute = k;
    }
    const bool staged = lastCompute < records.size();
    // A real family has stages but no simulation: no true region, no disease
    // SNP, no haplotypes to follow.
    const bool realFamily = staged && records[lastCompute].name == "detect";
    const bool computed = staged && !realFamily;
    // Points into records and is null when no compute or detect run was made. computed and
    // realFamily each imply that it is set, which is why the code under those flags uses it
    // without another check.
    const RunRecord* run = staged ? &records[lastCompute].run : nullptr;
    // The region the run was scored against: the meioses' bounds moved
    // inward past the SNPs where a copy switched away.
    const Segment region = computed ? Segment{records[lastCompute].diseasedStart, records[lastCompute].diseasedEnd + 1}
                                    : Segment{};

    // The genotyped members: those children.ped named, as the compute run
    // matched them (without them, the last runInputCount members).
    std::vector<Track> tracks;
    // Filled for a simulation only, so tracks stays empty for a real family and the carrier
    // section below is skipped.
    if (computed) {
        // Without matched identifiers, the genotyped members are the last ones of the run: 50
        // people and 10 inputs give first = 40, so genotyped entry k is member 40 + k. A negative
        // first would index before the list, so the loop does not start then.
        const long long first = static_cast<long long>(state.runPeopleCount) - state.runInputCount;
        const bool byId = !state.inputMembers.empty();
        for (std::size_t k = 0; (byId || first >= 0) && k < state.genotypedIndividuals.size(); ++k) {
            const std::size_t member = byId ? (k < state.inputMembers.size() ? state.inputMembers[k] : state.members.size())
                                            : static_cast<std::size_t>(first) + k;
            // Also ends the loop when there are more genotyped entries than matched members, since
            // the index was set to members.size() for that case.
            if (member >= state.members.size()) break;
            tracks.push_back({member, state.genotypedIndividuals[k].status == 0});
        }
    }
    // Puts the affected in front while each group keeps its order. The split into two vectors
    // further down takes the first affectedCount tracks, and the grouped rows are labelled by
    // their first and last member, so both depend on this step.
    std::stable_partition(tracks.begin(), tracks.end(), [](const Track& t) { return t.affected; });
    const auto affectedCount = static_cast<std::size_t>(
        std::count_if(tracks.begin(), tracks.end(), [](const Track& t) { return t.affected; }));
    const std::size_t unaffectedCount = tracks.size() - affectedCount;

    // Title and what the run was.
    front.text(16, y,
               realFamily ? "varnock: what detection found in a real family's genotypes"
                          : "varnock: where the disease haplotype went, and what detection found",
               17, "start", kTextColor, true);
    y += 22;
    std::string about = "chromosome " + state.chromosomeName() + " \u00b7 " + std::to_string(state.snpCount()) + " SNPs";
    if (!scale.empty()) about += ", " + megabases(scale.lo()) + "\u2013" + megabases(scale.hi()) + " Mb";
    if (realFamily) {
        // Counted from the genotype records themselves, since tracks holds nothing for a real
        // family.
        const auto& genotyped = state.genotypedIndividuals;
        const auto affected = std::count_if(genotyped.begin(), genotyped.end(),
                                            [](const GenotypeRecord& r) { return r.status == 0; });
        about += " \u00b7 genotypes of a real family: " + std::to_string(genotyped.size()) + " genotyped (" +
                 std::to_string(affected) + " affected, " +
                 std::to_string(static_cast<long>(genotyped.size()) - affected) + " unaffected) \u00b7 window " +
                 std::to_string(run->parameters.window) + " SNPs \u00b7 delta " +
                 std::to_string(run->parameters.delta) + "%";
    } else if (run) {
        const int p = run->parameters.diseasePosition;
        about += " \u00b7 seed " + std::to_string(run->seed) + " \u00b7 disease SNP " + std::to_string(p);
        // The SNP's number is printed in any case, but its position only if the index lies on the
        // panel; otherwise the lookup would read outside the positions.
        if (p >= 0 && static_cast<std::size_t>(p) < state.snpCount()) {
            about += " at " + megabases(state.snpPositions[static_cast<std::size_t>(p)]) + " Mb";
        }
        about += " \u00b7 " + std::to_string(state.members.size()) + " members, " + std::to_string(tracks.size()) +
                 " genotyped (" + std::to_string(affectedCount) + " affected, " + std::to_string(unaffectedCount) +
                 " unaffected) \u00b7 delta " + std::to_string(run->parameters.delta) + "%";
    } else {
        about += " \u00b7 no compute run among the commands: nothing was simulated";
    }
    front.text(16, y, about, 12);
    y += 24;

    // Legend.
    {
        double x = 16;
        // Each entry moves x on by an estimated text width of 7 pixels per character. "segments
        // found" has 14 characters and takes 19 + 98 + 18 = 135 pixels. The estimate must not be
        // much too small, or labels would run into the next swatch.
        auto swatch = [&](const char* color, double opacity, const std::string& label) {
            front.rect(x, y - 9, 14, 10, color, opacity);
            front.text(x + 19, y, label, 12);
            x += 19 + 7.0 * static_cast<double>(label.size()) + 18;
        };
        if (!realFamily) swatch(kTrueColor, 1.0, "true region (the meioses' narrowing)");
        swatch(kSegmentColor, 1.0, "segments found");
        swatch(kGapColor, 1.0, "gap-match finds");
        if (!realFamily) {
            swatch(kCarrierColor, 1.0, "carries the disease haplotype");
            front.circle(x + 5, y - 4, 4.5, kAffectedColor, kAffectedColor);
            front.text(x + 14, y, "affected", 12);
            // 8 and, below, 10 are the lengths of "affected" and "unaffected", with the same 7
            // pixels per character as in swatch. Changing a label means changing its number.
            x += 14 + 7.0 * 8 + 14;
            front.circle(x + 5, y - 4, 4.5, "#ffffff", kUnaffectedColor);
            front.text(x + 14, y, "unaffected", 12);
            x += 14 + 7.0 * 10 + 18;
            front.line(x, y - 10, x, y + 2, kTrueColor, 1.5, "4 3");
            front.text(x + 6, y, "disease SNP", 12);
        }
    }
    y += 34;

    // The Mb axis; its grid runs down the whole picture.
    const double axisY = y;
    front.line(kLeft, axisY, kRight, axisY, "#616161", 1);
    front.text(kLeft - 12, axisY - 8, "Mb", 12, "end", "#616161");
    // The x of each tick is kept because the grid lines need the picture's final height, which is
    // not known until all rows are placed.
    std::vector<double> ticks;
    if (!scale.empty()) {
        const double step = tickStep((scale.hi() - scale.lo()) / 1e6);
        // Starts at the first multiple of step on or after the left end: from 12.3 Mb with step 5,
        // ceil(2.46) × 5 = 15. The small allowance keeps a tick that should fall exactly on the
        // right end but lands just past it through rounding.
        for (double t = std::ceil(scale.lo() / 1e6 / step) * step; t * 1e6 <= scale.hi() + 1e-6; t += step) {
            ticks.push_back(scale.x(t * 1e6));
            front.line(ticks.back(), axisY, ticks.back(), axisY - 5, "#616161", 1);
            char label[32];
            // Repeated addition lets t drift slightly; snapping it to the nearest multiple of step
            // gives a clean label.
            std::snprintf(label, sizeof label, "%g", std::round(t / step) * step);
            front.text(ticks.back(), axisY - 8, label, 11, "middle", "#616161");
        }
    }
    y += 14;

    // Stages: the true region, the run's stages, then the follow-up commands.
    struct Row {
        std::string label;
        std::vector<Segment> segments;
        const char* color;
    };
    std::vector<Row> rows;
    if (computed) rows.push_back({"true region", {region}, kTrueColor});
    if (run) {
        // Labelled for reading, from the same table that names the stages
        // in the BED file and the summary.
        const std::vector<NamedStage> stages = stageTable(*run);
        // The table's order matters here: entry 0 is the detection, entry 1 the merge, and from 2
        // on the extensions, each with its own step. At least two entries are needed.
        rows.push_back({"detected", *stages[0].segments, kSegmentColor});
        rows.push_back({"merged (gap " + std::to_string(stages[1].step) + ")", *stages[1].segments, kSegmentColor});
        for (std::size_t k = 2; k < stages.size(); ++k) {
            rows.push_back({"extended, step " + std::to_string(stages[k].step), *stages[k].segments, kSegmentColor});
        }
    }
    bool gapMatched = false;
    // Follow-ups count from just after the last run, or from the first command when there was no
    // run. Each merge or extend gets its own row in the order run, while several gap-match
    // commands share one row placed last.
    for (std::size_t k = staged ? lastCompute + 1 : 0; k < records.size(); ++k) {
        if (records[k].name == "merge") {
            rows.push_back({"merge " + std::to_string(kMergeCommandGap), records[k].segments, kSegmentColor});
        } else if (records[k].name == "extend") {
            rows.push_back({"extend " + std::to_string(kExtendFlank), records[k].segments, kSegmentColor});
        } else if (records[k].name == "gap-match") {
            gapMatched = true;
        }
    }
    // Finds made on an earlier run's segments are not this run's.
    if (gapMatched) rows.push_back({"gap-match finds", gapMatchFindsOfLastRun(records), kGapColor});

    if (computed) {
        char score[96];
        // This is the run's own score, before any follow-up command, even when merge or extend
        // rows are shown below it.
        std::snprintf(score, sizeof score, "longest final segment: precision %.3f, recall %.3f", run->score.precision,
                      run->score.recall);
        front.text(16, y + 12, "Detection", 13, "start", kTextColor, true);
        front.text(kRight, y + 12, score, 12, "end");
        y += 22;
    } else if (realFamily) {
        front.text(16, y + 12, "Detection", 13, "start", kTextColor, true);
        front.text(kRight, y + 12, "real genotypes: no simulated region to score against", 12, "end");
        y += 22;
    }
    for (const Row& row : rows) {
        // The number in brackets counts all segments of the row, including those that span()
        // rejects as off the panel, so it can exceed the number of bars drawn.
        front.text(kLeft - 12, y + 10, row.label + " (" + std::to_string(row.segments.size()) + ")", 12, "end");
        back.rect(kLeft, y + 1, kRight - kLeft, 10, "#f5f5f5");
        for (const Segment& segment : row.segments) {
            double left = 0, right = 0;
            if (scale.span(segment, left, right)) front.rect(left, y + 1, right - left, 10, row.color);
        }
        y += 16;
    }

    // Carriers among the genotyped members.
    if (!tracks.empty()) {
        const auto stretches = diseaseStretches(state);
        y += 14;
        front.text(16, y + 12, "Genotyped members: where each carries the disease haplotype", 13, "start", kTextColor,
                   true);
        front.text(kRight, y + 12,
                   tracks.size() <= static_cast<std::size_t>(kPlotMemberRows)
                       ? "one track each: upper half the copy from the father, lower half from the mother"
                       : "grouped: consecutive members of one status share a row, shaded by the share carrying",
                   12, "end");
        y += 24;
        // Relies on the partition above: the first affectedCount tracks are the affected, the rest
        // the unaffected. Either part may be empty.
        const std::vector<Track> affected(tracks.begin(), tracks.begin() + static_cast<std::ptrdiff_t>(affectedCount));
        const std::vector<Track> unaffected(tracks.begin() + static_cast<std::ptrdiff_t>(affectedCount), tracks.end());
        for (const auto& [group, name] : {std::pair{&affected, "affected"}, std::pair{&unaffected, "unaffected"}}) {
            front.text(kLeft - 12, y + 14, std::string("share of ") + name + " (" + std::to_string(group->size()) + ")",
                       12, "end");
            front.text(kLeft - 12, y + 28, "100% at the top", 10, "end", "#757575");
            // carrierCounts and the group size must describe the same members, since the profile
            // is the one divided by the other.
            profileRow(back, front, carrierCounts(scale, stretches, *group), group->size(), y, 34);
            y += 42;
        }
        y += 8;

        if (tracks.size() <= static_cast<std::size_t>(kPlotMemberRows)) {
            for (const Track& track : tracks) {
                const PedigreeMember& member = state.members[track.member];
                front.text(kLeft - 22, y + 9, member.id, 11, "end");
                front.circle(kLeft - 11, y + 5, 4, track.affected ? kAffectedColor : "#ffffff",
                             track.affected ? kAffectedColor : kUnaffectedColor);
                back.rect(kLeft, y, kRight - kLeft, 10, "#f0f0f0");
                const CarrierStretches& s = stretches[track.member];
                // The row is 10 pixels high: the first haplotype fills 0 to 4.5 and the second 5.5
                // to 10, so the pixel between them keeps the two apart.
                for (const auto& [runs, top] : {std::pair{&s.haplotype1, 0.0}, std::pair{&s.haplotype2, 5.5}}) {
                    for (const Segment& r : *runs) {
                        double left = 0, right = 0;
                        if (scale.span(r, left, right)) front.rect(left, y + top, right - left, 4.5, kCarrierColor);
                    }
                }
                y += 13;
            }
        } else {
            // Too many for a track each: consecutive members of one affection
            // status share a row, shaded by the share of them carrying.
            const std::size_t perRow = (tracks.size() + kPlotMemberRows - 1) / kPlotMemberRows;
            // perRow is rounded up: 130 tracks give (130 + 59) / 60 = 3 members per row.
            front.text(kLeft - 12, y + 9, std::to_string(perRow) + " members per row", 11, "end", "#757575");
            y += 16;
            for (const auto* group : {&affected, &unaffected}) {
                for (std::size_t from = 0; from < group->size(); from += perRow) {
                    // The last row of a group can be shorter than perRow. Rows do not run on from
                    // the affected into the unaffected, so a row has a single status.
                    const std::size_t to = std::min(from + perRow, group->size());
                    const std::vector<Track> members(group->begin() + static_cast<std::ptrdiff_t>(from),
                                                     group->begin() + static_cast<std::ptrdiff_t>(to));
                    // One member can speak for the whole row because each group has one status,
                    // and front() exists because from is below the group's size.
                    const bool isAffected = members.front().affected;
                    const std::string label = state.members[members.front().member].id + "\u2013" +
                                              state.members[members.back().member].id + " (" +
                                              std::to_string(members.size()) + ")";
                    front.text(kLeft - 22, y + 9, label, 11, "end");
                    front.circle(kLeft - 11, y + 5, 4, isAffected ? kAffectedColor : "#ffffff",
                                 isAffected ? kAffectedColor : kUnaffectedColor);
                    back.rect(kLeft, y, kRight - kLeft, 10, "#f0f0f0");
                    const std::vector<int> counts = carrierCounts(scale, stretches, members);
                    std::vector<double> share(counts.size());
                    for (std::size_t c = 0; c < counts.size(); ++c) {
                        // Divides by the members actually in this row, so a short last row is
                        // shaded on the same scale as a full one.
                        share[c] = counts[c] / static_cast<double>(members.size());
                    }
                    shadeRow(front, share, y, 10);
                    y += 13;
                }
            }
        }
    }
    y += 16;

    // Under everything: the grid, the true region's band and the disease SNP.
    for (double x : ticks) back.line(x, axisY, x, y - 8, "#e0e0e0", 1);
    // y is final from here on. The band goes to the back buffer after the row backgrounds, so it
    // tints them but stays below the segments; the disease SNP's line goes to the front and
    // crosses them.
    if (computed) {
        double left = 0, right = 0;
        if (scale.span(region, left, right)) {
            back.rect(left, axisY, right - left, y - 8 - axisY, kTrueColor, 0.12);
        }
        const int p = run->parameters.diseasePosition;
        if (p >= 0 && static_cast<std::size_t>(p) < state.snpCount()) {
            const double x = scale.x(state.snpPositions[static_cast<std::size_t>(p)]);
            front.line(x, axisY, x, y - 8, kTrueColor, 1.2, "4 3");
        }
    }

    // The header needs the finished height, so it is made last. SVG paints in document order,
    // which is why back has to come before front.
    std::string svg = svgHeader(kWidth, std::ceil(y), "varnock plot");
    svg += back.out;
    svg += front.out;
    svg += "</svg>\n";
    return svg;
}

}  // namespace varnock

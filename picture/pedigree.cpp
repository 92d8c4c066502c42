/*
 * Lays out a family by generation and draws it as SVG, keeping each symbol's centre so that a
 * click can be traced back to a member. Parent ids are first resolved to indexes, generations
 * follow from those, and rows are then placed from the top down because each row takes its places
 * from the parents above it. Lines and symbols are gathered separately and joined at the end.
 * Throughout, a member is its index in the state's member list, and kNone stands for a parent who
 * is not there.
 */
#include "picture/pedigree.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>
#include <unordered_map>

#include "engine/last_run.h"
#include "pipeline/pipeline.h"
#include "picture/palette.h"
#include "picture/svg_text.h"

namespace varnock {

namespace {

constexpr double kSpacing = 58;   // between symbols in a row
constexpr double kRowGap = 96;    // between generations
constexpr double kSymbol = 24;    // a symbol's side
constexpr double kMargin = 40;
constexpr double kTop = 70;       // below the title and legend
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

struct Parents {
    std::size_t father = kNone, mother = kNone;
};

/// Each member's parents, looked up as the simulation looks them up (the
/// first member with the id).
std::vector<Parents> parentsOf(const AnalysisState& state) {
    std::unordered_map<std::string, std::size_t> firstWithId;
    // emplace leaves an existing entry alone, which is what makes the first of several members
    // with the same id win.
    for (std::size_t i = 0; i < state.members.size(); ++i) firstWithId.emplace(state.members[i].id, i);
    std::vector<Parents> parents(state.members.size());
    for (std::size_t i = 0; i < state.members.size(); ++i) {
        auto find = [&](const std::string& id) {
            const auto it = firstWithId.find(id);
            // An id that no member has gives no parent, and so does a member's own id, which would
            // otherwise make it its own ancestor.
            return it == firstWithId.end() || it->second == i ? kNone : it->second;
        };
        parents[i] = {find(state.members[i].fatherId), find(state.members[i].motherId)};
    }
    return parents;
}

}  // namespace

// Pairs each genotyped member's index with whether its status is 0. The k-th genotyped individual
// is taken to belong to the k-th entry of genotypedMembers, so both must keep the same order; the
// loop stops at the shorter of the two, and indexes beyond the pedigree are dropped.
std::vector<std::pair<std::size_t, bool>> genotypedWithStatus(const AnalysisState& state) {
    std::vector<std::pair<std::size_t, bool>> genotyped;
    const std::vector<std::size_t> members = genotypedMembers(state);
    for (std::size_t k = 0; k < members.size() && k < state.genotypedIndividuals.size(); ++k) {
        if (members[k] < state.members.size()) genotyped.emplace_back(members[k], state.genotypedIndividuals[k].status == 0);
    }
    return genotyped;
}

std::vector<int> pedigreeGenerations(const AnalysisState& state) {
    const std::size_t n = state.members.size();
    const std::vector<Parents> parents = parentsOf(state);
    // One below the lower parent, settled by passes in file order (one pass
    // when parents stand before their children); at most n passes, so an
    // ancestry that loops back on itself ends too.
    std::vector<int> generation(n, 0);
    // If a child is listed before its parent, and the parent before the grandparents, the first
    // pass puts both at 1, the second moves the child to 2 and the third finds nothing to change.
    for (std::size_t pass = 0; pass < n; ++pass) {
        bool changed = false;
        for (std::size_t i = 0; i < n; ++i) {
            int g = 0;
            for (std::size_t p : {parents[i].father, parents[i].mother}) {
                if (p != kNone) g = std::max(g, generation[p] + 1);
            }
            // A line of descent through n members is at most n - 1 deep, so a larger number can
            // come only from a loop and is not stored.
            if (g != generation[i] && g < static_cast<int>(n)) {
                generation[i] = g;
                changed = true;
            }
        }
        if (!changed) break;
    }
    // A founder who married in stands beside their partner: one row above
    // their first child.
    std::vector<int> lowestChild(n, -1);
    for (std::size_t c = 0; c < n; ++c) {
        for (std::size_t p : {parents[c].father, parents[c].mother}) {
            if (p != kNone) lowestChild[p] = lowestChild[p] < 0 ? generation[c] : std::min(lowestChild[p], generation[c]);
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        // Moves founders down, never up: one at 0 whose first child stands in row 3 goes to row 2.
        // They stay above all their children, because the topmost child sets the limit.
        if (parents[i].father == kNone && parents[i].mother == kNone && lowestChild[i] > 0) {
            generation[i] = std::max(generation[i], lowestChild[i] - 1);
        }
    }
    return generation;
}

long long PedigreeDrawing::memberAt(double x, double y) const {
    for (const PedigreeSpot& s : spots) {
        // Accepts points up to 18 pixels from the centre each way, a little more than the symbol
        // itself. That makes a target 36 wide, and with symbols 58 apart in a row neighbouring
        // targets do not overlap.
        if (std::abs(x - s.x) <= kSymbol * 0.75 && std::abs(y - s.y) <= kSymbol * 0.75) {
            return static_cast<long long>(s.member);
        }
    }
    return -1;
}

// Draws the whole family in one pass over the state and needs nothing prepared beforehand. A
// highlight that is not a member's index, such as the largest size_t, simply rings nobody.
PedigreeDrawing drawPedigree(const AnalysisState& state, const std::vector<CommandRecord>& records,
                             std::size_t highlight) {
    PedigreeDrawing drawing;
    const std::size_t n = state.members.size();
    Svg lines, symbols;
    if (n == 0) {
        symbols.text(16, 30, "No pedigree loaded.", 13);
        drawing.width = 400;
        drawing.height = 60;
        drawing.svg = svgHeader(drawing.width, drawing.height, "varnock pedigree") + symbols.out + "</svg>\n";
        return drawing;
    }
    const std::vector<Parents> parents = parentsOf(state);
    const std::vector<int> generation = pedigreeGenerations(state);
    const int rows = *std::max_element(generation.begin(), generation.end()) + 1;

    // Partners: the two parents of any child.
    std::vector<std::vector<std::size_t>> partners(n);
    for (std::size_t c = 0; c < n; ++c) {
        const auto [f, m] = parents[c];
        if (f == kNone || m == kNone) continue;
        if (std::find(partners[f].begin(), partners[f].end(), m) == partners[f].end()) partners[f].push_back(m);
        if (std::find(partners[m].begin(), partners[m].end(), f) == partners[m].end()) partners[m].push_back(f);
    }

    // Rows top down: each member ordered under its parents (the mean of their
    // places), a partner without parents beside their partner.
    std::vector<double> x(n, 0);
    for (int g = 0; g < rows; ++g) {
        std::vector<std::size_t> row;
        for (std::size_t i = 0; i < n; ++i) {
            if (generation[i] == g) row.push_back(i);
        }
        std::vector<double> key(n, 0);
        // Gives the mean place of the parents in rows above, whose places are already final. When
        // there are none it returns false and leaves k as it was, which the callers rely on.
        auto parentKey = [&](std::size_t i, double& k) {
            double sum = 0;
            int count = 0;
            for (std::size_t p : {parents[i].father, parents[i].mother}) {
                if (p != kNone && generation[p] < g) {
                    sum += x[p];
                    ++count;
                }
            }
            if (count) k = sum / count;
            return count > 0;
        };
        for (std::size_t i : row) {
            // Far left of any real place: member 5 gets -999999.995, so members without placed
            // parents come before the rest and keep their file order.
            if (!parentKey(i, key[i])) key[i] = static_cast<double>(i) * 1e-3 - 1e6;  // file order, first
        }
        // Needs the loop above to have finished, because it copies the key of a partner who may
        // come later in the row.
        for (std::size_t i : row) {
            if (parents[i].father != kNone || parents[i].mother != kNone) continue;
            for (std::size_t p : partners[i]) {
                if (generation[p] == g && (parents[p].father != kNone || parents[p].mother != kNone)) {
                    key[i] = key[p] + 1e-4;  // just right of the partner who has parents here
                    break;
                }
            }
        }
        // Full siblings have equal keys, and the stable sort keeps them in file order.
        std::stable_sort(row.begin(), row.end(), [&](std::size_t a, std::size_t b) { return key[a] < key[b]; });
        // Partners side by side: each placed member pulls its first partner
        // of this row in after it.
        std::vector<std::size_t> placed;
        std::set<std::size_t> done;
        for (std::size_t i : row) {
            if (!done.insert(i).second) continue;
            placed.push_back(i);
            // A member with two partners in this row has both placed after it. The set of those
            // done keeps a partner from being placed a second time when its own turn comes.
            for (std::size_t p : partners[i]) {
                if (generation[p] == g && done.insert(p).second) placed.push_back(p);
            }
        }
        // Centre each row under its parents where it can: start at the mean of
        // the wanted places, never closer than the spacing.
        double wanted = 0;
        int withParents = 0;
        for (std::size_t i : placed) {
            double k = 0;
            if (parentKey(i, k)) {
                wanted += k;
                ++withParents;
            }
        }
        double left = kMargin + kSymbol;
        if (withParents) {
            // Two siblings whose parents' middle is at 200 start at 200 - 58 / 2 = 171 and stand
            // at 171 and 229. The left margin wins when the row would begin before 64. Partners
            // without parents count towards the row's width but not towards the mean.
            left = std::max(left, wanted / withParents - (static_cast<double>(placed.size()) - 1) * kSpacing / 2);
        }
        for (std::size_t k = 0; k < placed.size(); ++k) x[placed[k]] = left + static_cast<double>(k) * kSpacing;
    }
    auto yOf = [&](std::size_t i) { return kTop + kSymbol + generation[i] * kRowGap; };

    // Lines: a partnership line between the parents of each sibship, a drop to
    // the sibship line, and a line up from each child.
    std::map<std::pair<std::size_t, std::size_t>, std::vector<std::size_t>> sibships;
    for (std::size_t c = 0; c < n; ++c) {
        // The pair of parents is the key, so half-siblings form sibships of their own, and a child
        // with one known parent is grouped under that parent and kNone.
        if (parents[c].father != kNone || parents[c].mother != kNone) sibships[{parents[c].father, parents[c].mother}].push_back(c);
    }
    for (const auto& [couple, children] : sibships) {
        const auto [f, m] = couple;
        double dropX = 0, dropY = 0;
        if (f != kNone && m != kNone) {
            lines.line(x[f], yOf(f), x[m], yOf(m), palette::kText, 1.2);
            dropX = (x[f] + x[m]) / 2;
            // Partners in different rows are joined by a slanting line, and the drop begins at its
            // middle.
            dropY = (yOf(f) + yOf(m)) / 2;
        } else {
            const std::size_t p = f != kNone ? f : m;
            dropX = x[p];
            // With a single parent there is no partnership line, so the drop begins at the lower
            // edge of the symbol.
            dropY = yOf(p) + kSymbol / 2;
        }
        double sibY = 0, lo = dropX, hi = dropX;
        for (std::size_t c : children) {
            // The sibship line runs 20 pixels above the symbols of the lowest child: for children
            // centred at 190 it lies at 190 - 12 - 20 = 158.
            sibY = std::max(sibY, yOf(c) - kSymbol / 2 - 20);
            // Both ends start from the drop's place, so the line also reaches the drop when all
            // the children stand to one side of it.
            lo = std::min(lo, x[c]);
            hi = std::max(hi, x[c]);
        }
        lines.line(dropX, dropY, dropX, sibY, palette::kText, 1.2);
        lines.line(lo, sibY, hi, sibY, palette::kText, 1.2);
        for (std::size_t c : children) lines.line(x[c], sibY, x[c], yOf(c) - kSymbol / 2, palette::kText, 1.2);
    }

    // The last run's carriers and genotyped members.
    std::vector<char> carrier(n, 0), genotyped(n, 0);
    const std::size_t from = afterLastRun(records);
    // Here from is one past the last run's record, and 0 means no run. Carriers are read from a
    // compute run alone, and an index that does not fit the present pedigree is ignored.
    if (from > 0 && records[from - 1].name == "compute") {
        for (std::size_t c : records[from - 1].run.carriers) {
            if (c < n) carrier[c] = 1;
        }
    }
    if (from > 0) {
        for (const auto& entry : genotypedWithStatus(state)) genotyped[entry.first] = 1;
    }

    double width = 0, height = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const PedigreeMember& m = state.members[i];
        const double cx = x[i], cy = yOf(i), r = kSymbol / 2;
        // An unknown status counts as not affected, so the symbol stays white and the dark
        // question mark drawn on it can be read.
        const bool affected = m.affectionKnown && m.affection == 0;
        const char* fill = affected ? palette::kAffected : palette::kUnaffected;
        std::string title = m.id + (m.sex == 1 ? ", male" : m.sex == 2 ? ", female" : ", sex unknown") +
                            (!m.affectionKnown ? ", status unknown" : affected ? ", affected" : ", unaffected");
        if (carrier[i]) title += ", carries the disease allele";
        if (genotyped[i]) title += ", genotyped";
        symbols.group(title);
        if (i == highlight) symbols.circle(cx, cy, r + 7, "none", palette::kHighlight, 3);
        if (m.sex == 1) {
            symbols.outlined(cx - r, cy - r, kSymbol, kSymbol, fill, palette::kText, 1.5);
        } else if (m.sex == 2) {
            symbols.circle(cx, cy, r, fill, palette::kText, 1.5);
        } else {
            // The four corners of a diamond, the shape for a member whose sex is neither 1 nor 2,
            // in order from the top: right, bottom, left.
            symbols.polygon(svgNumber(cx) + "," + svgNumber(cy - r) + " " + svgNumber(cx + r) + "," + svgNumber(cy) +
                                " " + svgNumber(cx) + "," + svgNumber(cy + r) + " " + svgNumber(cx - r) + "," +
                                svgNumber(cy),
                            fill, palette::kText, 1.5);
        }
        if (!m.affectionKnown) symbols.text(cx, cy + 5, "?", 14, "middle", palette::kText, true);
        // On a filled symbol the dot gets a white rim to stand out from the dark ground.
        if (carrier[i]) symbols.circle(cx, cy, 4.5, palette::kDiseaseHaplotype, affected ? "#ffffff" : palette::kDiseaseHaplotype, 1);
        if (genotyped[i]) symbols.text(cx + r + 2, cy - r + 2, "G", 10, "start", palette::kText, true);
        symbols.text(cx, cy + r + 14, m.id, 11, "middle");
        symbols.endGroup();
        drawing.spots.push_back({i, cx, cy});
        width = std::max(width, cx + r + kMargin);
        // Leaves room under the symbol for the id, whose baseline is 14 pixels below the lower
        // edge.
        height = std::max(height, cy + r + 30);
    }

    // Title and legend.
    Svg head;
    head.text(16, 20, "Pedigree: " + std::to_string(n) + " members in " + std::to_string(rows) + " generations", 14,
              "start", palette::kText, true);
    double lx = 16;
    const double ly = 44;
    head.outlined(lx, ly - 10, 12, 12, palette::kUnaffected, palette::kText);
    head.text(lx + 16, ly, "man", 11);
    lx += 50;
    head.circle(lx + 6, ly - 4, 6, palette::kUnaffected, palette::kText);
    head.text(lx + 16, ly, "woman", 11);
    lx += 62;
    head.outlined(lx, ly - 10, 12, 12, palette::kAffected, palette::kText);
    head.text(lx + 16, ly, "affected", 11);
    lx += 72;
    head.text(lx + 6, ly, "?", 12, "middle", palette::kText, true);
    head.text(lx + 16, ly, "status unknown", 11);
    lx += 104;
    head.circle(lx + 6, ly - 4, 4.5, palette::kDiseaseHaplotype, palette::kDiseaseHaplotype, 1);
    head.text(lx + 16, ly, "carries the disease allele (simulated)", 11);
    lx += 226;
    head.text(lx, ly, "G", 10, "start", palette::kText, true);
    head.text(lx + 12, ly, "genotyped", 11);
    // The legend's steps add up to 530, so the picture is at least 620 wide even for a small
    // family.
    width = std::max(width, lx + 90);

    drawing.width = width;
    drawing.height = height;
    // SVG paints in document order, so the symbols come after the lines and cover the parts that
    // run to the parents' centres.
    drawing.svg = svgHeader(width, height, "varnock pedigree") + head.out + lines.out + symbols.out + "</svg>\n";
    return drawing;
}

}  // namespace varnock

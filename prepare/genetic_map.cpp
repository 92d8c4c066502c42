/*
 * Reads a genetic map as a stream and gives each SNP position a value in cM, linearly interpolated
 * between map points. MapSource settles the layout, either as given or from the first line that is
 * not a comment, and then hands that line out again so that placing sees it too. placeMap walks
 * the map and the positions side by side in a single pass, which is why both have to be in
 * ascending order. The remaining functions derive rates, sex averages and an output map from the
 * placed values.
 */
#include "prepare/genetic_map.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "prepare/chromosome.h"
#include "prepare/text_source.h"
#include "state/errors.h"
#include "state/text_io.h"

namespace varnock::prepare {

namespace {

// Zero-based field indexes of a layout. `fields` is a minimum, not an exact count, so a .bim line
// with six columns passes the PLINK layout's 4.
struct Columns {
    int position, cM, chromosome;  // -1: no chromosome column
    int fields;
    const char* names;
};

Columns columnsOf(MapLayout layout) {
    switch (layout) {
        case MapLayout::PosChrCm: return {0, 2, 1, 3, "pos chr cM"};
        case MapLayout::PosRateCm: return {0, 2, -1, 3, "position rate cM"};
        case MapLayout::ChrPosRateCm: return {1, 3, 0, 4, "chromosome position rate cM"};
        case MapLayout::Plink: return {3, 2, 0, 4, "chromosome id Morgans bp"};
        // The cM index is the male column here; placeMap reads the female one from index 3 itself.
        case MapLayout::SexSpecific: return {1, 2, 0, 4, "chromosome position male_cM female_cM"};
        // The MapSource constructor has replaced Auto by the time placeMap asks for the columns.
        case MapLayout::Auto: break;
    }
    internalError(__FILE__, __LINE__, "map layout not resolved");
}

std::string lower(std::string_view text) {
    std::string out(text);
    // The detour through unsigned char is needed because tolower is undefined for negative char
    // values other than EOF.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool isChromosomeWord(std::string_view word) {
    const std::string w = lower(word);
    return w == "chr" || w == "chrom" || w == "chromosome" || w == "#chr" || w == "#chrom";
}

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool isComment(std::string_view line) {
    std::string_view first;
    // A line without tokens counts as a comment as well. "#chr" and "#chrom" are let through
    // because they open a header, not a remark.
    return !Tokenizer(line).next(first) || (first.front() == '#' && !isChromosomeWord(first));
}

std::vector<std::string_view> split(std::string_view line) {
    std::vector<std::string_view> tokens;
    Tokenizer t(line);
    for (std::string_view token; t.next(token);) tokens.push_back(token);
    return tokens;
}

/// A header is a first line whose position column is not a number.
bool isHeader(const std::vector<std::string_view>& tokens, const Columns& columns) {
    int ignored = 0;
    // A line too short to reach the position column also passes as a header. The length test comes
    // first, as it guards the index after it.
    return static_cast<int>(tokens.size()) <= columns.position || !parseInt(tokens[columns.position], ignored);
}

}  // namespace

std::optional<MapLayout> parseMapLayout(std::string_view name) {
    if (name == "auto") return MapLayout::Auto;
    if (name == "shapeit" || name == "eagle") return MapLayout::PosChrCm;
    if (name == "hapmap") return MapLayout::PosRateCm;
    if (name == "hapmap-chr") return MapLayout::ChrPosRateCm;
    if (name == "plink") return MapLayout::Plink;
    if (name == "sex-specific") return MapLayout::SexSpecific;
    return std::nullopt;
}

const char* layoutName(MapLayout layout) {
    switch (layout) {
        case MapLayout::Auto: return "auto";
        case MapLayout::PosChrCm: return "shapeit (pos chr cM)";
        case MapLayout::PosRateCm: return "hapmap (position rate cM)";
        case MapLayout::ChrPosRateCm: return "hapmap-chr (chromosome position rate cM)";
        case MapLayout::Plink: return "plink (chromosome id Morgans bp)";
        case MapLayout::SexSpecific: return "sex-specific (chromosome position male_cM female_cM)";
    }
    return "?";
}

namespace {

/// The layout of a map whose first line that is not a comment is `line`.
MapLayout layoutFrom(std::string_view line, const std::string& path, const TextSource& in) {
    const std::vector<std::string_view> tokens = split(line);
    const int n = static_cast<int>(tokens.size());
    // A header names its columns: no field of it is a number.
    const bool header = std::none_of(tokens.begin(), tokens.end(), [](std::string_view t) {
        double number = 0;
        return parseReal(t, number);
    });
    const std::string base = lower(path);
    const char* const choose = "; choose it with --map-format shapeit|hapmap|hapmap-chr|plink|sex-specific";
    if (header) {
        // A male and a female column: "chr pos male_cM female_cM" and the like.
        if (n >= 4 && lower(tokens[2]).find("male") != std::string::npos &&
            lower(tokens[3]).find("female") != std::string::npos) {
            return MapLayout::SexSpecific;
        }
        // Has to follow the sex-specific test: that header has four columns and may start with a
        // chromosome word too, so it would be taken for a rate map here.
        if (n >= 4 && isChromosomeWord(tokens[0])) return MapLayout::ChrPosRateCm;
        if (n == 3 && isChromosomeWord(tokens[1])) return MapLayout::PosChrCm;
        if (n == 3 && lower(tokens[0]).starts_with("pos")) return MapLayout::PosRateCm;
        in.fail("cannot tell the map layout from the header " + quoted(line) + choose);
    }
    // From here on at least one field is a number, so the line is data and names no columns. The
    // file name is asked before the column count.
    if (endsWith(base, ".map") || endsWith(base, ".map.gz") || endsWith(base, ".bim") || endsWith(base, ".bim.gz")) {
        return MapLayout::Plink;
    }
    int ignored = 0;
    if (n == 3) return MapLayout::PosRateCm;  // pos chr cM reads the same, minus the chromosome check
    // The second column tells the two apart, a position in one and a marker id in the other: "20
    // 61098 0.5 0.0" is read as chromosome, position, rate and cM, while "20 rs1 0.0 61098" is
    // read as PLINK.
    if (n == 4) return parseInt(tokens[1], ignored) ? MapLayout::ChrPosRateCm : MapLayout::Plink;
    if (n == 6) return MapLayout::Plink;  // a .bim under another name
    in.fail("cannot tell the map layout of " + std::to_string(n) + " columns without a header" + choose);
}

}  // namespace

MapSource::MapSource(const std::string& path, MapLayout layout) : in_(path), layout_(layout) {
    // With a given layout nothing is read ahead, and next() starts at the top of the file.
    if (layout_ != MapLayout::Auto) return;
    std::string_view line;
    do {
        if (!in_.next(line)) throw InputError(in_.name(), 0, "the map is empty");
    } while (isComment(line));
    layout_ = layoutFrom(line, path, in_);
    // Kept for next(): in a map without a header this line is already the first point and would
    // otherwise be lost.
    ahead_ = line;
    haveAhead_ = true;
}

bool MapSource::next(std::string_view& line) {
    if (haveAhead_) {
        // The line number of the source is still that of this line.
        haveAhead_ = false;
        line = ahead_;
        return true;
    }
    return in_.next(line);
}

MapLayout detectMapLayout(const std::string& path) { return MapSource(path, MapLayout::Auto).layout(); }

PlacedMap placeMap(const std::string& path, MapLayout layout, std::string_view chromosome,
                   const std::vector<int>& positions) {
    MapSource map(path, layout);
    return placeMap(map, chromosome, positions);
}

PlacedMap placeMap(MapSource& map, std::string_view chromosome, const std::vector<int>& positions) {
    PlacedMap placed;
    placed.layout = map.layout();
    const Columns columns = columnsOf(placed.layout);
    placed.cM.reserve(positions.size());

    const TextSource& in = map.text();
    const std::string& path = in.name();
    std::string_view line;
    std::vector<std::string_view> tokens;
    bool first = true;
    std::string otherChromosome;
    long otherLine = 0;
    long long previousPosition = 0;
    double previousCm = 0;
    double previousFemaleCm = 0;
    const bool sexes = placed.layout == MapLayout::SexSpecific;
    std::size_t next = 0;  // the first SNP not yet placed
    while (map.next(line)) {
        if (isComment(line)) continue;
        tokens = split(line);
        if (first) {
            first = false;
            // Only the first line that is not a comment may be a header; further down, a position
            // that is not a number is an error.
            if (isHeader(tokens, columns)) continue;
        }
        // Checked before any column is read, since the indexes below rely on at least this many
        // tokens.
        if (static_cast<int>(tokens.size()) < columns.fields) {
            in.fail("expected " + std::to_string(columns.fields) + " fields (" + columns.names + "), found " +
                    std::to_string(tokens.size()));
        }
        if (columns.chromosome >= 0 && !sameChromosome(tokens[columns.chromosome], chromosome)) {
            // Remembers the first name that did not match, for the error raised if no point is
            // found. Lines of other chromosomes are otherwise just skipped, so one map may hold
            // several.
            if (otherChromosome.empty()) {
                otherChromosome = tokens[columns.chromosome];
                otherLine = in.lineNumber();
            }
            continue;
        }
        int position = 0;
        double cM = 0, femaleCm = 0;
        if (!parseInt(tokens[columns.position], position)) {
            in.fail("expected a base-pair position, got " + quoted(tokens[columns.position]));
        }
        const bool morgans = placed.layout == MapLayout::Plink;
        if (!parseReal(tokens[columns.cM], cM)) {
            in.fail(std::string("expected a genetic position in ") + (morgans ? "Morgans" : "cM") + ", got " +
                    quoted(tokens[columns.cM]));
        }
        if (sexes && !parseReal(tokens[3], femaleCm)) {
            in.fail("expected a female genetic position in cM, got " + quoted(tokens[3]));
        }
        // Skipped ahead of the order check and the bookkeeping, so such a marker neither trips the
        // check nor becomes the first point.
        if (morgans && position < 0) continue;  // PLINK's mark for an excluded marker
        // PLINK keeps Morgans in .map and .bim files; read as cM they would
        // make every crossover a hundred times rarer.
        if (morgans) cM *= 100;
        // Repeated positions and repeated cM values are allowed; only a step back is an error. In
        // layouts without sexes femaleCm stays 0, so its test passes.
        if (placed.points > 0) {
            if (position < previousPosition) {
                in.fail("positions out of order: " + std::to_string(position) + " comes after " +
                        std::to_string(previousPosition));
            }
            if (cM < previousCm) {
                in.fail("the genetic position decreases: " + std::to_string(cM) + " cM at " +
                        std::to_string(position) + " after " + std::to_string(previousCm) + " cM");
            }
            if (femaleCm < previousFemaleCm) {
                in.fail("the female genetic position decreases: " + std::to_string(femaleCm) + " cM at " +
                        std::to_string(position) + " after " + std::to_string(previousFemaleCm) + " cM");
            }
        } else {
            placed.first = position;
            placed.firstCm = cM;
        }
        // Place the SNPs up to this point: between two points linearly, before
        // the first point at the first point's value.
        for (; next < positions.size() && positions[next] <= position; ++next) {
            // With points at 1000 (0.10 cM) and 2000 (0.30 cM), a SNP at 1500 gets t = 0.5 and
            // 0.10 + 0.5 * 0.20 = 0.20 cM. A SNP exactly at 2000 gets t = 1 and the new point's
            // value.
            double t = 1;  // at this point
            if (placed.points == 0) {
                // Counts only SNPs strictly before the first point; one lying on it has a true map
                // value.
                if (positions[next] < position) ++placed.before;
            } else if (position != previousPosition) {
                // previousPosition is a long long, so both differences are taken in 64 bits and
                // cannot overflow int.
                t = double(positions[next] - previousPosition) / double(position - previousPosition);
            }
            const bool atPoint = placed.points == 0 || position == previousPosition;
            placed.cM.push_back(atPoint ? cM : previousCm + t * (cM - previousCm));
            if (sexes) placed.femaleCm.push_back(atPoint ? femaleCm : previousFemaleCm + t * (femaleCm - previousFemaleCm));
        }
        ++placed.points;
        placed.last = position;
        placed.lastCm = cM;
        // When a position repeats, the SNPs on it were placed at its first point and keep that
        // value, while later SNPs interpolate from the last one. With 500 at 1.0 cM and again at
        // 1.2 cM, a SNP at 500 has 1.0 and the next stretch starts from 1.2.
        previousPosition = position;
        previousCm = cM;
        previousFemaleCm = femaleCm;
    }
    if (placed.points == 0) {
        // Tells a map of the wrong chromosome from one without any data lines, and points at the
        // first line that did not match.
        if (!otherChromosome.empty()) {
            throw InputError(path, otherLine,
                             "the map is of chromosome " + otherChromosome + ", the panel is of chromosome " +
                                 std::string(chromosome));
        }
        throw InputError(path, 0, "the map has no points (expected lines of: " + std::string(columns.names) + ")");
    }
    // Sharing a single end position is enough to overlap. An empty position list skips the test,
    // which also keeps front() and back() from being called on it.
    if (!positions.empty() && (placed.last < positions.front() || placed.first > positions.back())) {
        throw InputError(path, 0,
                         "the map covers positions " + std::to_string(placed.first) + "-" +
                             std::to_string(placed.last) + ", which do not overlap the panel's SNPs at " +
                             std::to_string(positions.front()) + "-" + std::to_string(positions.back()) +
                             " of chromosome " + std::string(chromosome));
    }
    // The loop has placed `next` SNPs, and the rest lie beyond the last point. The resizes below
    // give them that point's value: with 10 SNPs and next at 7, `after` is 3 and the last three
    // are flat.
    placed.after = static_cast<int>(positions.size() - next);
    placed.cM.resize(positions.size(), previousCm);
    if (sexes) placed.femaleCm.resize(positions.size(), previousFemaleCm);
    return placed;
}

double averageRate(const PlacedMap& placed) {
    // A single point, or points all at one position, span no distance to divide by. The -1 cannot
    // be mistaken for a rate, because placeMap rejects a decreasing cM.
    if (placed.last <= placed.first) return -1;
    // The factor 1e6 turns cM per base pair into cM per megabase: 0.5 cM over 500000 base pairs is
    // 1.0.
    return (placed.lastCm - placed.firstCm) / static_cast<double>(placed.last - placed.first) * 1e6;
}

std::vector<double> sexAveraged(const PlacedMap& placed) {
    std::vector<double> mean(placed.cM.size());
    // For a map that is not sex-specific femaleCm is empty, and at() then throws instead of
    // reading past the end.
    for (std::size_t i = 0; i < mean.size(); ++i) mean[i] = (placed.cM[i] + placed.femaleCm.at(i)) / 2;
    return mean;
}

void writeMap(OutputFile& out, const std::vector<int>& positions, const std::vector<double>& cM) {
    VARNOCK_CHECK(positions.size() == cM.size());
    out.write("position COMBINED_rate(cM/Mb) Genetic_Map(cM)\n");
    char text[96];
    for (std::size_t i = 0; i < positions.size(); ++i) {
        // A line's rate covers the stretch up to the next position, so the last line has none and
        // gets 0. Positions 1000 and 3000 with 0.100 and 0.104 cM give 0.004 / 2000 * 1e6 = 2
        // cM/Mb on the first line. Neighbouring positions must differ, as their distance is the
        // divisor.
        const double rate = i + 1 < positions.size()
                                ? (cM[i + 1] - cM[i]) / (positions[i + 1] - positions[i]) * 1e6
                                : 0.0;
        const int n = std::snprintf(text, sizeof text, "%d %.6f %.6f\n", positions[i], rate, cM[i]);
        out.buffer().append(text, static_cast<std::size_t>(n));
        out.maybeFlush();
    }
}

}  // namespace varnock::prepare

// Genetic maps in the common layouts, placed onto the panel's SNPs.
//
// varnock's map reader takes one map line per SNP, in SNP order (each SNP
// consumes at least one line), so a map whose points are not the panel's own
// positions would shift genetic positions onto the wrong SNPs. The converter
// therefore writes one line per panel SNP with the genetic position
// interpolated linearly between the surrounding map points.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "prepare/text_source.h"

namespace varnock {
class OutputFile;
}

namespace varnock::prepare {

enum class MapLayout {
    Auto,
    PosChrCm,      // SHAPEIT/Eagle "pos chr cM"
    PosRateCm,     // HapMap "position rate cM"
    ChrPosRateCm,  // HapMap with a leading chromosome column
    Plink,         // PLINK .map / .bim "chr id Morgans bp ..."
    SexSpecific,   // "chromosome position male_cM female_cM"
};

/// Option spellings: auto, shapeit, hapmap, hapmap-chr, plink, sex-specific.
std::optional<MapLayout> parseMapLayout(std::string_view name);
const char* layoutName(MapLayout layout);

/// A map opened for its one pass. With MapLayout::Auto the layout is worked
/// out from the first line that is not a comment (its header, or its column
/// count) and the file name (.map/.bim are PLINK); that line is kept and read
/// again by placeMap, so a map from a pipe or standard input ("-") loses
/// nothing. Throws InputError when the map cannot be opened or its layout
/// cannot be told.
class MapSource {
public:
    MapSource(const std::string& path, MapLayout layout);
    MapLayout layout() const { return layout_; }
    const std::string& name() const { return in_.name(); }

    /// Next line of the map, the one read ahead first; see TextSource::next.
    bool next(std::string_view& line);
    const TextSource& text() const { return in_; }

private:
    TextSource in_;
    MapLayout layout_;
    std::string ahead_;  // the line the layout was told from
    bool haveAhead_ = false;
};

/// The layout MapSource works out for the file at `path`.
MapLayout detectMapLayout(const std::string& path);

struct PlacedMap {
    MapLayout layout = MapLayout::Auto;
    long long points = 0;         // map points of the chromosome
    long long first = 0, last = 0;  // their position range
    double firstCm = 0, lastCm = 0;  // genetic positions of the first and last point
    int before = 0, after = 0;    // SNPs outside that range (given the end value)
    std::vector<double> cM;       // one per panel SNP (the male map's for a sex-specific map)
    std::vector<double> femaleCm; // one per panel SNP for a sex-specific map, else empty
};

/// Human recombination averages about 1 cM/Mb; a map whose average over its
/// span lies outside this range is most likely in the wrong unit (Morgans
/// read as cM, or the reverse) or not a genetic map at all.
inline constexpr double kMinPlausibleRate = 0.01;
inline constexpr double kMaxPlausibleRate = 100;
/// The map's average rate in cM/Mb over its span, first to last point; -1
/// when the span holds no base pairs (a single point).
double averageRate(const PlacedMap& placed);

/// Reads the rest of the map (streaming) and interpolates the genetic
/// position of each of `positions` (strictly increasing) on `chromosome`.
/// PLINK's third column is in Morgans and is multiplied by 100; every
/// other layout is in cM. Refuses malformed or unsorted lines, a map of another chromosome, and a
/// map that does not overlap the positions.
PlacedMap placeMap(MapSource& map, std::string_view chromosome, const std::vector<int>& positions);
/// Opens the map at `path` and places it.
PlacedMap placeMap(const std::string& path, MapLayout layout, std::string_view chromosome,
                   const std::vector<int>& positions);

/// The sex-averaged map of a sex-specific one: the mean of the male and the
/// female position at every SNP.
std::vector<double> sexAveraged(const PlacedMap& placed);

/// Writes varnock's layout: a header, then "position rate cM" per SNP. The
/// rate (cM/Mb) is that of the stretch up to the next SNP; varnock ignores it.
void writeMap(OutputFile& out, const std::vector<int>& positions, const std::vector<double>& cM);

}  // namespace varnock::prepare

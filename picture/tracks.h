// The track view's picture: one row per thing found or known along the
// chromosome, all on one axis in bp and cM that can show the whole
// chromosome or any stretch of it. The rows: the panel's markers, the true
// region, each stage's segments and each follow-up command's (named as the
// BED files name them), the gap-match finds, and each genotyped member's two
// haplotypes coloured by the founder haplotype they descend from, so a
// reader sees where the affected share the disease haplotype and where an
// unaffected relative carries it too. A real family has no known descent:
// its genotyped members' calls are drawn instead, each coloured by its
// class, under a row that shows where the affected can share an allele at
// all. The shared-region detector's regions have a row of their own when
// it ran.
//
// Built from the store and the session's commands (buildTracks), drawn for a
// viewport (tracksSvg), and read back under a pointer (trackReadout): the
// window's track tab and the report draw the same picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "simulation/descent.h"
#include "state/analysis_state.h"

namespace varnock {

enum class TrackKind { Markers, TrueRegion, Stage, GapFinds, SharedRegions, Sharing, Haplotypes, Genotypes };

/// The class of a genotype call at a SNP, as the genotype rows colour it.
/// "First" and "second" follow the allele order of the SNP's letters among
/// the genotyped members and the reference panel (TrackSet::firstAllele).
enum class GenotypeClass { HomozygousFirst, Heterozygous, HomozygousSecond, Missing };

/// One row of the view.
struct Track {
    TrackKind kind = TrackKind::Stage;
    std::string label;
    std::vector<Segment> segments;  ///< Stage, GapFinds, TrueRegion, SharedRegions: SNP runs
    std::vector<double> lods;       ///< SharedRegions: each region's LOD, as segments
    /// Genotypes: the member's call at every SNP index.
    std::vector<Genotype> genotypes;
    /// Sharing: per SNP index, 1 where the affected can share an allele (one
    /// letter is in every affected call; missing calls fit any), else 0.
    std::vector<std::uint8_t> canShare;
    /// Haplotypes: the paternal and the maternal copy's founder runs.
    MemberDescent descent;
    std::size_t member = static_cast<std::size_t>(-1);  ///< Haplotypes, Genotypes: index into the members
    bool affected = false;
    bool statusKnown = true;  ///< Genotypes: false for a relative of unknown phenotype
};

/// Everything the view shows, for any viewport.
struct TrackSet {
    std::vector<int> positions;      ///< bp of each SNP
    std::vector<double> centimorgans;  ///< cM of each SNP (may be empty)
    std::string chromosome;
    std::vector<std::string> memberIds;  ///< by member index
    std::vector<std::string> founderIds;  ///< by founder position (founderMembers order)
    int diseaseFounder = -1;              ///< founder position of the disease haplotype's founder
    /// Per SNP index, the first allele in allele order of the letters the
    /// genotyped members and the panel hold there (a real family's rows).
    std::vector<char> firstAllele;
    std::vector<Track> tracks;
    std::optional<Segment> trueRegion;  ///< half-open, as scored
    std::optional<Segment> longest;     ///< the longest segment the last command left
    int diseaseSnp = -1;
    /// What the view says when it has nothing to show (no data, no run).
    std::string note;

    bool empty() const { return positions.empty(); }
    double firstBp() const { return positions.empty() ? 0 : positions.front(); }
    double lastBp() const { return positions.empty() ? 1 : positions.back(); }
};

/// The rows of the last compute run (or detect run) among `records`, with
/// the commands after it, over the store's panel. Before any run: the
/// markers only. A simulated run's genotyped members get their founder
/// descent; a real family's (no descent is known) get a row of calls each,
/// taken from state.genotypedIndividuals (so no pedigree need be loaded),
/// under a row saying where the affected can share an allele. A run of the
/// shared-region detector adds its regions as a row.
TrackSet buildTracks(const AnalysisState& state, const std::vector<CommandRecord>& records);

/// What part of the chromosome is shown, how wide, and what is picked.
struct TrackViewport {
    double fromBp = 0, toBp = 1;  ///< the stretch shown, in bp
    int width = 1200;             ///< pixels
    std::size_t highlightMember = static_cast<std::size_t>(-1);  ///< member whose rows stand out
};

/// Where everything of the picture lies, for drawing and for reading a
/// pointer back.
struct TrackLayout {
    double left = 0, right = 0;  ///< the axis's x range
    double axisY = 0;            ///< the bp axis's baseline
    double top = 0;              ///< the first row's top
    std::vector<double> rowTop;  ///< per track
    std::vector<double> rowHeight;
    double height = 0;
    double fromBp = 0, toBp = 1;

    double x(double bp) const { return left + (bp - fromBp) / (toBp - fromBp) * (right - left); }
    double bpAt(double px) const { return fromBp + (px - left) / (right - left) * (toBp - fromBp); }
    /// The track under y, or -1.
    int rowAt(double y) const;
};

TrackLayout layoutTracks(const TrackSet& set, const TrackViewport& viewport);

/// The picture of `set` over the viewport, as one SVG document the
/// viewport's width wide.
std::string tracksSvg(const TrackSet& set, const TrackViewport& viewport);

/// What lies under the pointer at (x, y): the row, the member and the copy
/// for a haplotype row, the SNP index, its position in bp and cM, and the
/// founder haplotype it descends from. Empty off the rows.
std::string trackReadout(const TrackSet& set, const TrackLayout& layout, double x, double y);

/// The class of `call` at SNP index `snp` of `set`.
GenotypeClass genotypeClass(const TrackSet& set, const Genotype& call, std::size_t snp);

/// The SNP index nearest to `bp` (0 for an empty panel).
int snpNearest(const TrackSet& set, double bp);

/// A round tick step (1, 2 or 5 times a power of ten) giving about `count`
/// intervals over `span`.
double roundStep(double span, int count);

}  // namespace varnock

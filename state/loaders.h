// Start-up loading: the three input files read once when the program starts
// (the engine's startUp runs them in order, with the founders' draw of
// simulation/founders.h between the pedigree and the panel).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "state/analysis_state.h"

namespace varnock {

class LineReader;

inline constexpr const char* kPedigreeFile = "pedigree.ped";
inline constexpr const char* kPanelHaplotypeFile = "haplotype.phased";
inline constexpr const char* kGeneticMapFile = "genetic_map.txt";
/// Optional sex-specific maps beside the sex-averaged genetic_map.txt, in
/// its layout (written by varnock prepare from a map with male and female
/// columns): both or neither.
/// The widest span of map positions over one panel that a map may give:
/// longer is a wrong unit or a typing error, never a chromosome.
inline constexpr double kMaxMapSpanCm = 10000.0;
inline constexpr const char* kMaleMapFile = "genetic_map_male.txt";
inline constexpr const char* kFemaleMapFile = "genetic_map_female.txt";
/// One line naming the panel's chromosome ("chr20"), written by varnock
/// prepare; optional.
inline constexpr const char* kChromosomeFile = "chromosome.txt";
/// Panel individuals the founders are drawn from (values 0..169).
inline constexpr int kPanelIndividuals = 170;

/// The individuals of a panel file in the HapMap phased layout, counted from
/// its header's columns (two per individual after the identifier and the
/// position).
int countPanelIndividuals(const std::string& path);

/// The number of panel individuals the founders are drawn from: `requested`
/// (--founder-pool; 0 for the default), by default kPanelIndividuals or all
/// of the panel at `panelPath` when it has fewer. Refuses a pool larger than
/// the panel and more founders than the pool.
int founderPool(AnalysisState& state, const std::string& panelPath, int requested);
/// The same rule for `founderCount` founders and a panel of `individuals`
/// individuals named `panelName` in the messages.
int founderPool(std::size_t founderCount, int individuals, int requested, const std::string& panelName);

/// Reads a pedigree file of either layout (state/pedigree_file.h) into
/// members, parents before children; sets founderMembers and carrierMember
/// (`carrier`, an id, or the one affected founder). Under the classic model
/// (state.diseaseModel) with every status known it refuses affection patterns
/// the dominant model cannot produce; otherwise it sets carriersDrawn and
/// leaves that check to the carrier sampler.
void loadPedigree(AnalysisState& state, const std::string& path = kPedigreeFile, const std::string& carrier = {});

struct PedigreeFile;
/// Puts every person of `pedigree` into state.members as the file gives
/// them (and its name into pedigreeName), checking nothing against a model:
/// what a drawing of the family needs.
void setPedigreeMembers(AnalysisState& state, const PedigreeFile& pedigree);

/// Reads "haplotype.phased": rsIds, snpPositions, the founders' sample names
/// and two haplotypes (members 0..9). Stops at the first empty line.
void loadPanelHaplotypes(AnalysisState& state, const std::string& path = kPanelHaplotypeFile);

/// The alleles of haplotype.phased's panel individuals that the founders'
/// draw can pick (0 .. pool - 1), held in memory so that the founders can be
/// drawn again without reading the file.
struct PanelIndividuals {
    std::string header;                      ///< the file's first line
    std::vector<std::vector<char>> columns;  ///< haplotype 2r and 2r + 1 of individual r, one letter per SNP
    /// Individuals 0 .. usable - 1 have two allele letters on every SNP line;
    /// a draw reaching past them is left to loadPanelHaplotypes, which says
    /// what is wrong.
    int usable = 0;
    /// When not null, `columns` is empty and column c is the alleles of
    /// element c here: the same letters held once (the reference panel is
    /// mostly the same file).
    const std::vector<Haplotype>* shared = nullptr;

    const std::vector<char>& column(std::size_t c) const { return shared ? (*shared)[c].alleles : columns[c]; }
    /// Drops `columns` for `panel` when its first columns hold the same
    /// letters.
    void shareWith(const std::vector<Haplotype>& panel);
};

/// Reads the panel individuals of "haplotype.phased" for a store whose
/// loadPanelHaplotypes has read the same file (usable is 0 when the file no
/// longer has the store's SNP count).
PanelIndividuals readPanelIndividuals(const AnalysisState& state, int pool,
                                      const std::string& path = kPanelHaplotypeFile);

/// Gives the founders (founderMembers) the haplotypes and founderSamples that
/// loadPanelHaplotypes gives them for the drawn founderIndices, from `panel`
/// (replacing what they held). Returns false, changing nothing, when a
/// founder lies past panel.usable.
bool foundersFromPanel(AnalysisState& state, const PanelIndividuals& panel);

/// Gives founder j (in member order) the haplotypes of the j-th drawn panel
/// individual r: `column(2r)` and `column(2r + 1)`, with origins 0.
void placeFounders(AnalysisState& state, const std::function<const std::vector<char>&(std::size_t)>& column);

/// Reads the chromosome's name from `path` ("chromosome.txt") into
/// state.chromosome; a missing file leaves it empty. Refuses a file whose
/// name is not one token on one line.
void loadChromosomeName(AnalysisState& state, const std::string& path = kChromosomeFile);

/// Whether `name` can name the chromosome in a BED or VCF line: not empty, no
/// whitespace or control characters.
bool isChromosomeName(std::string_view name);

/// Reads "genetic_map.txt" and gives every SNP a map position (cM)
/// (geneticPositions; the interval model's crossover probabilities are the
/// simulation's, simulation/crossovers.h). Each SNP consumes its own map
/// line(s); SNPs past the map repeat the last value.
void loadGeneticMap(AnalysisState& state, const std::string& path = kGeneticMapFile);


/// Reads the sex-specific maps at `malePath` and `femalePath` (each read as
/// loadGeneticMap reads genetic_map.txt) into maleGeneticPositions and
/// femaleGeneticPositions. Neither file there: the map is sex-averaged and
/// both stay empty. Refuses one without the other.
void loadSexSpecificMaps(AnalysisState& state, const std::string& malePath, const std::string& femalePath);

/// One line of a genetic map: its base-pair position and map position (cM).
struct MapLine {
    int position = 0;
    double cM = 0.0;
};
/// Parses a "position rate cM" map line (the rate is not read). Refuses it at
/// the reader's line when a field is missing or malformed, or when it lies
/// before `previous` in position or cM: a map going backwards is the wrong
/// file. `previous` is null for the first line.
MapLine parseMapLine(const LineReader& reader, std::string_view line, const MapLine* previous);

}  // namespace varnock

// A real family's files on one chromosome, read the one way both front ends
// read them: `varnock detect` and the window's File > Open real family...
// check the same inputs, match the same VCF records to the same panel and
// pick the same genotyped relatives, so a family the window shows is the
// family detect ran on, message for message when an input is bad.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/detect_real.h"
#include "engine/observer.h"
#include "options/meiosis_options.h"
#include "options/model_options.h"
#include "options/shared_options.h"
#include "prepare/real_family.h"
#include "state/pedigree_file.h"

namespace varnock {

/// What detect reads a family from and detects it with, on one chromosome
/// (detect's options of the same names; `shared` gives the pedigree and the
/// founder pool).
struct RealFamilyOptions {
    SharedOptions shared;
    std::string vcf, reference, map, children, dropSamples;
    MeiosisOptions meiosis;  ///< of the calibration's simulated families
    int delta = ComputeParameters{}.delta;
    std::optional<std::string> window;  ///< "N" SNPs or "XcM"
    DiseaseModel model;
    DetectorOptions detector;
};

/// children.ped's individuals, each checked to be a pedigree member whose
/// status agrees with the pedigree; empty without --children.
std::vector<ChildEntry> checkedChildren(const RealFamilyOptions& o, const PedigreeFile& pedigree);

/// Affected by a status the pedigree knows.
bool knownAffected(const GenotypeRecord& r);

/// Refuses an input file that cannot be read, naming the option it came
/// from; an empty path passes.
void checkInput(const char* option, const std::string& path);

/// A family's genotypes on one chromosome, brought onto its panel's markers
/// and map: the store detection reads (markers, map, panel less the dropped
/// samples, relatives, delta and model), the matching's counts, and the
/// whole panel when a simulation needs it (the founders' pool).
struct ChromosomeFamily {
    AnalysisState state;
    prepare::FamilyMarkers markers;
    std::vector<Haplotype> fullPanel;
    std::vector<std::string> dropped;
    std::vector<std::string> notes;
    std::size_t panelHaplotypes = 0;
    int removed = 0;
};

/// Reads `reference`, matches the family's VCF to it (the records of
/// `chromosome`, or of the first record's when empty), drops --drop-samples,
/// places `map` and picks the genotyped relatives. With `simulated`, keeps
/// the whole panel and sets family.founderPool from it.
ChromosomeFamily loadChromosomeFamily(const RealFamilyOptions& o, const PedigreeFile& pedigree,
                                      const std::vector<ChildEntry>& children, const std::string& reference,
                                      const std::string& map, const std::string& chromosome, bool simulated,
                                      ReplicateFamily& family);

/// The pedigree put into the store detection read, for drawing it: every
/// member as the file gives them, the genotyped relatives marked as the
/// records name them. Detection reads none of it.
void addDrawnFamily(AnalysisState& state, const PedigreeFile& pedigree);

/// detect's detection on a loaded family, writing nothing: the stages with
/// the window of o.window (default kRunWindow), then, when o.detector is the
/// shared-region detector, its regions. The record is the one detect keeps
/// (named "detect", the family's size and relatives in its parameters); the
/// files detect writes from it are the caller's to write.
CommandRecord detectLoadedFamily(AnalysisState& state, const RealFamilyOptions& o, std::size_t people,
                                 const RunOptions& options, Observer& observer);

}  // namespace varnock

#include "options/family_loader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <set>
#include <string_view>
#include <unordered_map>

#include "engine/shared_detector.h"
#include "prepare/genetic_map.h"
#include "state/errors.h"
#include "state/loaders.h"
#include "state/quoting.h"
#include "state/text_io.h"

namespace varnock {

namespace {

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t comma = text.find(',', from);
        const std::string item = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (!item.empty()) out.push_back(item);
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return out;
}

/// The name of a chromosome without a "chr" prefix, for comparing.
std::string bareChromosome(const std::string& name) {
    if (name.size() > 3 && (name.compare(0, 3, "chr") == 0 || name.compare(0, 3, "Chr") == 0 ||
                            name.compare(0, 3, "CHR") == 0)) {
        return name.substr(3);
    }
    return name;
}

}  // namespace

/// children.ped's individuals, each checked to be a pedigree member whose
/// status agrees with the pedigree; empty without --children.
std::vector<ChildEntry> checkedChildren(const RealFamilyOptions& o, const PedigreeFile& pedigree) {
    if (o.children.empty()) return {};
    std::vector<std::string> warnings;
    std::vector<ChildEntry> children = readChildEntries(o.children, {}, &warnings);
    for (const auto& warning : warnings) std::cerr << "varnock: warning: " << warning << '\n';
    matchChildEntries(children, o.children, memberAffections(pedigree.entries), pedigree.name);
    return children;
}

bool knownAffected(const GenotypeRecord& r) { return r.status == 0 && r.statusKnown; }

namespace {

/// The VCF column of each member the VCF holds, by the member's id: the
/// sample named by the id, or else, for a PLINK pedigree, the sample named
/// FAMILY_ID, which is how PLINK names a multi-family set's samples in a VCF,
/// or, where ids repeat across families (and FAMILY_ID is already the id), the
/// sample named by a bare id that one member alone has. A sample whose name
/// could mean two members is refused, naming both: reading one person's
/// genotypes as another's would go unseen.
std::unordered_map<std::string_view, std::size_t> sampleColumns(const PedigreeFile& pedigree,
                                                                const std::vector<std::string>& samples,
                                                                const std::string& vcfName) {
    std::unordered_multimap<std::string, const PedigreeEntry*> named;  // every name that may mean a member
    for (const PedigreeEntry& e : pedigree.entries) {
        named.emplace(e.id, &e);
        if (!e.family.empty() && e.familyId.empty()) named.emplace(e.family + "_" + e.id, &e);
        if (!e.familyId.empty()) named.emplace(e.familyId, &e);
    }
    auto describe = [](const PedigreeEntry& e) {
        return varnock::quoted(e.id) + " of family " + varnock::quoted(e.family) + " (line " + std::to_string(e.line) +
               ")";
    };
    std::unordered_map<std::string_view, std::size_t> columns;
    // Samples named exactly by an id first, so that a member named both ways
    // keeps the column of its own id.
    for (const bool exact : {true, false}) {
        for (std::size_t c = 0; c < samples.size(); ++c) {
            const auto [first, last] = named.equal_range(samples[c]);
            const PedigreeEntry* member = nullptr;
            for (auto it = first; it != last; ++it) {
                if (member && member != it->second) {
                    throw Error(vcfName + ": sample " + varnock::quoted(samples[c]) + " could be member " +
                                describe(*member) + " or member " + describe(*it->second) + " of " + pedigree.name +
                                " (expected sample names that name one member each: the id, or FAMILY_ID as PLINK "
                                "writes them)");
                }
                member = it->second;
            }
            if (member && (member->id == samples[c]) == exact) columns.emplace(member->id, c);
        }
    }
    return columns;
}

/// The genotyped relatives: with children.ped its individuals in its order,
/// each a pedigree member whose status agrees with the pedigree (the list's
/// statuses are the ones detection reads); else every VCF sample the
/// pedigree names, in VCF order. A status the pedigree leaves unknown (PLINK's
/// 0 or -9) stays unknown, as compute reads it: the relative need not share
/// the candidate haplotype and never rules one out. Records are named by the
/// members' ids, whatever the VCF calls them.
std::vector<GenotypeRecord> genotypedRelatives(const RealFamilyOptions& o, const PedigreeFile& pedigree,
                                               const std::vector<ChildEntry>& children,
                                               prepare::FamilyMarkers& markers, std::vector<std::string>& notes) {
    std::unordered_map<std::string_view, const PedigreeEntry*> byId;
    for (const PedigreeEntry& e : pedigree.entries) byId.emplace(e.id, &e);
    const auto columns = sampleColumns(pedigree, markers.samples, o.vcf);
    std::vector<std::pair<std::string, int>> chosen;
    if (!o.children.empty()) {
        for (const ChildEntry& child : children) chosen.emplace_back(child.id, child.status);
    } else {
        std::vector<const PedigreeEntry*> inColumn(markers.samples.size(), nullptr);
        for (const auto& [id, c] : columns) inColumn[c] = byId.at(id);
        for (std::size_t c = 0; c < markers.samples.size(); ++c) {
            if (!inColumn[c]) {
                notes.push_back("sample " + varnock::quoted(markers.samples[c]) +
                                " of the VCF is not in the pedigree; left out");
                continue;
            }
            chosen.emplace_back(inColumn[c]->id, inColumn[c]->affection);
        }
    }
    std::vector<GenotypeRecord> records;
    for (const auto& [id, status] : chosen) {
        const auto at = columns.find(id);
        if (at == columns.end()) {
            throw Error(o.vcf + ": has no sample " + varnock::quoted(id) + " (listed in " + o.children +
                        "; expected every genotyped relative in the VCF)");
        }
        GenotypeRecord record;
        record.id = id;
        record.status = status;
        // Every chosen id is a pedigree member (checked for children.ped).
        const PedigreeEntry& entry = *byId.at(record.id);
        record.statusKnown = entry.affectionKnown;
        if (!record.statusKnown) {
            notes.push_back("relative " + varnock::quoted(id) + " has an unknown phenotype (" + pedigree.name +
                            " line " + std::to_string(entry.line) +
                            "); its status stays unknown: it need not share the haplotype and rules none out");
        }
        record.genotypes = std::move(markers.genotypes[at->second]);
        records.push_back(std::move(record));
    }
    if (std::none_of(records.begin(), records.end(), knownAffected)) {
        throw Error("no affected relative among the genotyped individuals (expected at least one with status 0 in " +
                    (o.children.empty() ? pedigree.name + ", of a sample in " + o.vcf : o.children) + ")");
    }
    return records;
}

}  // namespace

/// Refuses an input file that cannot be read before anything is read, with
/// the option it came from: a missing map is then told at once, not after
/// minutes of reading the panel.
void checkInput(const char* option, const std::string& path) {
    if (path.empty()) return;
    struct stat info {};
    int error = 0;
    if (::stat(path.c_str(), &info) != 0) {
        error = errno;
    } else if (S_ISDIR(info.st_mode)) {
        error = EISDIR;
    } else if (::access(path.c_str(), R_OK) != 0) {
        error = errno;
    }
    if (error != 0) throw Error(std::string(option) + " " + path + ": cannot open: " + std::strerror(error));
}

/// Reads `reference`, matches the family's VCF to it (the records of
/// `chromosome`, or of the first record's when empty), drops --drop-samples,
/// places `map` and picks the genotyped relatives. With `simulated`, keeps
/// the whole panel and sets family.founderPool from it.
ChromosomeFamily loadChromosomeFamily(const RealFamilyOptions& o, const PedigreeFile& pedigree,
                                      const std::vector<ChildEntry>& children, const std::string& reference,
                                      const std::string& map, const std::string& chromosome, bool simulated,
                                      ReplicateFamily& family) {
    ChromosomeFamily out;
    prepare::ReferencePanel panel = prepare::readReferencePanelFile(reference);
    // Matched on the whole panel, whose individuals are also the founders'
    // pool of a calibration; the dropped samples go afterwards.
    out.markers = prepare::matchFamily(o.vcf, panel, chromosome);
    prepare::FamilyMarkers& markers = out.markers;
    // Matched by position and alleles alone, a family of another chromosome
    // would find chance matches: refused when the panel names its own.
    if (!panel.chromosome.empty() && !markers.chromosome.empty() &&
        bareChromosome(panel.chromosome) != bareChromosome(markers.chromosome)) {
        throw Error(o.vcf + ": the family's records are on chromosome " + markers.chromosome +
                    ", but the reference panel " + reference + " is of chromosome " + panel.chromosome +
                    " (expected the family's genotypes on the panel's chromosome)");
    }
    if (simulated) {
        family.founderPool = founderPool(family.founderMembers.size(), static_cast<int>(panel.columns.size() / 2),
                                         o.shared.founderPool, reference);
    }
    out.dropped = splitList(o.dropSamples);
    out.removed = prepare::dropPanelSamples(panel, out.dropped);
    if (panel.columns.empty()) throw Error(reference + ": no panel haplotype is left after --drop-samples");
    if (simulated) out.fullPanel = markers.panel;
    {
        const std::set<std::string> keep(panel.columns.begin(), panel.columns.end());
        std::erase_if(markers.panel, [&](const Haplotype& h) { return !keep.count(h.name); });
    }
    panel = {};
    out.panelHaplotypes = markers.panel.size();
    if (markers.positions.empty()) {
        throw Error(o.vcf + ": no record" + (chromosome.empty() ? "" : " of chromosome " + chromosome) +
                    " matched a SNP of the reference panel " + reference +
                    " (expected the family's genotypes at the panel's positions)");
    }

    AnalysisState& state = out.state;
    state.chromosome = markers.chromosome.empty() ? chromosome : markers.chromosome;
    state.rsIds = markers.rsIds;
    state.snpPositions = markers.positions;
    const prepare::PlacedMap placed =
        prepare::placeMap(map, prepare::MapLayout::Auto, markers.chromosome, markers.positions);
    if (placed.femaleCm.empty()) {
        state.geneticPositions = placed.cM;
    } else {
        state.geneticPositions = prepare::sexAveraged(placed);
        state.maleGeneticPositions = placed.cM;
        state.femaleGeneticPositions = placed.femaleCm;
    }
    state.meiosisSettings = meiosisSettings(o.meiosis);
    state.referencePanel = std::move(markers.panel);
    state.genotypedIndividuals = genotypedRelatives(o, pedigree, children, markers, out.notes);
    // Missing calls of the relatives detection reads, not of every sample
    // of the file.
    markers.missingCalls = 0;
    for (const auto& record : state.genotypedIndividuals) {
        for (const Genotype& g : record.genotypes) markers.missingCalls += g.first == prepare::kMissingAllele ? 1 : 0;
    }
    state.runDelta = o.delta;
    state.diseaseModel = o.model;
    // Read under the model as compute reads a family: the summary names it.
    state.carriersDrawn = !o.model.carriersFollowStatuses() || std::any_of(pedigree.entries.begin(), pedigree.entries.end(),
                                                            [](const PedigreeEntry& e) { return !e.affectionKnown; });
    return out;
}

/// The pedigree put into the store detection read, for the report's
/// drawing: every member as the file gives them, the genotyped relatives
/// marked as the records name them. Detection reads none of it.
void addDrawnFamily(AnalysisState& state, const PedigreeFile& pedigree) {
    setPedigreeMembers(state, pedigree);
    state.inputMembers.clear();
    for (const GenotypeRecord& r : state.genotypedIndividuals) {
        for (std::size_t m = 0; m < state.members.size(); ++m) {
            if (state.members[m].id == r.id) state.inputMembers.push_back(m);
        }
    }
}

CommandRecord detectLoadedFamily(AnalysisState& state, const RealFamilyOptions& o, std::size_t people,
                                 const RunOptions& options, Observer& observer) {
    const int window = o.window ? parseRunWindow(state, *o.window) : kRunWindow;
    CommandRecord record = detectStagesOnly(state, options, observer, window);
    record.run.parameters.peopleCount = static_cast<int>(people);
    record.run.parameters.inputCount = static_cast<int>(state.genotypedIndividuals.size());
    if (o.detector.detector == Detector::Shared) {
        record.run.detector = Detector::Shared;
        record.run.detectErrorRate = o.detector.errorRate;
        record.run.shared = detectSharedRegions(state, sharedModelOf(o.model, o.detector.errorRate));
    }
    return record;
}

}  // namespace varnock

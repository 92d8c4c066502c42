/*
 * Turns a simulated pedigree into a VCF, its index and a FAM by two routes that share the same
 * helpers: exportFamily takes one store and finishes in one call, while FamilyVcfWriter keeps the
 * VCF open over several chromosomes. Both go through openVcf, writeRecords and closeVcf in that
 * order, with the htslib handles held in one HtsFile, and write the FAM last. A store is checked
 * by requireSimulated and then snpAlleles before its first record is written, because the later
 * steps index haplotypes unchecked. Unusable input throws Error, a failed write OutputError.
 */
#include "export/family_vcf.h"

#include <htslib/hts.h>
#include <htslib/vcf.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>

#include "state/errors.h"
#include "state/text_io.h"

namespace varnock {

namespace {

constexpr std::string_view kVcfSuffix = ".vcf.gz";
constexpr const char* kIndexSuffix = ".tbi";

// Upper case only: a lower-case letter is refused, while N counts as a base.
bool isBase(char letter) {
    return letter == 'A' || letter == 'C' || letter == 'G' || letter == 'T' || letter == 'N';
}

// Owns the three htslib handles, each null until openVcf fills it, so a throw at any step still
// releases those already made. The destructor ignores the result of hts_close; a VCF meant to be
// kept goes through closeVcf, which checks it.
struct HtsFile {
    htsFile* file = nullptr;
    bcf_hdr_t* header = nullptr;
    bcf1_t* record = nullptr;
    ~HtsFile() {
        if (record) bcf_destroy(record);
        if (header) bcf_hdr_destroy(header);
        if (file) hts_close(file);
    }
};

/// A VCF contig name: what the VCF header's ID may hold (no space, comma,
/// angle bracket; not starting with '*' or '=').
bool isContigName(std::string_view name) {
    if (name.empty() || name.front() == '*' || name.front() == '=') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // What passes is printable ASCII without the space, less the listed punctuation: "chr20"
        // passes, "chr 20" and "chr<20>" do not.
        return u > ' ' && u < 0x7f && c != ',' && c != '<' && c != '>' && c != '"' && c != '\\' && c != '\'' &&
               c != '(' && c != ')' && c != '[' && c != ']' && c != '{' && c != '}';
    });
}

/// A FAM field: PLINK splits on any whitespace, so none may be inside.
std::string famField(std::string text) {
    for (char& c : text) {
        // Bytes from 0x80 up stay as they are, so UTF-8 names survive; the cast keeps them from
        // comparing as negative where char is signed. "my family" becomes "my_family".
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) c = '_';
    }
    return text;
}

std::string errnoText() { return errno ? std::strerror(errno) : "unknown error"; }

// Guards the indexing in snpAlleles and writeRecords, which read position i of both haplotypes of
// a member without a bounds check; it has to run before either.
void requireSimulated(const AnalysisState& state) {
    const std::size_t snps = state.snpCount();
    if (state.members.empty()) throw Error("--export-vcf: there are no members to export (run compute first)");
    for (const auto& member : state.members) {
        if (member.haplotype1.size() < snps || member.haplotype2.size() < snps) {
            throw Error("--export-vcf: member " + quoted(member.id) +
                        " has no haplotypes over the whole panel: the family is exported after a compute run");
        }
    }
    // writeRecords stores the position less one, so a panel position of 0 would become -1.
    for (std::size_t i = 0; i < snps; ++i) {
        if (state.snpPositions[i] < 1) {
            throw Error("--export-vcf: SNP " + state.rsIds[i] + " lies at position " +
                        std::to_string(state.snpPositions[i]) + ", but VCF positions start at 1");
        }
    }
}

/// Opens a bgzipped VCF at `path` with one contig line per chromosome and
/// one sample per member of `family`.
void openVcf(HtsFile& out, const std::string& path, const std::vector<std::string>& contigs,
             const AnalysisState& family) {
    // Mode "wz" gives VCF text in BGZF blocks, the compression a tabix index needs; plain gzip
    // would not do.
    out.file = hts_open(path.c_str(), "wz");
    if (!out.file) throw OutputError(path, errnoText());
    out.header = bcf_hdr_init("w");
    std::vector<std::string> lines{"##source=varnock (simulated family)"};
    // The order of these lines sets the contig numbers that records refer to, so a chromosome has
    // to be among `contigs` before its records can be written.
    for (const std::string& contig : contigs) lines.push_back("##contig=<ID=" + contig + ">");
    lines.push_back("##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Phased genotype: haplotype1 (paternal) | "
                    "haplotype2 (maternal)\">");
    for (const std::string& line : lines) {
        if (bcf_hdr_append(out.header, line.c_str()) != 0) throw OutputError(path, "cannot build the VCF header");
    }
    // Sample columns follow the order of family.members. writeRecords fills genotypes by member
    // index, so each store it is given must hold the same members in the same order.
    for (const auto& member : family.members) {
        if (bcf_hdr_add_sample(out.header, member.id.c_str()) != 0) {
            throw OutputError(path, "cannot add sample " + quoted(member.id) + " to the VCF header");
        }
    }
    // The sync brings the header's lookup tables up to date with the lines and samples just added.
    // Once written, the header is fixed: no contig or sample can join later.
    if (bcf_hdr_sync(out.header) != 0 || bcf_hdr_write(out.file, out.header) != 0) {
        throw OutputError(path, "cannot write the VCF header: " + errnoText());
    }
    out.record = bcf_init();
}

/// Appends the records of one chromosome's simulated family.
void writeRecords(HtsFile& out, const std::string& path, const AnalysisState& state) {
    const std::string chromosome = state.chromosomeName();
    const int contig = bcf_hdr_name2id(out.header, chromosome.c_str());
    const std::size_t n = state.members.size();
    // Two entries per member, at 2j and 2j + 1, as htslib expects for diploid samples. The buffer
    // is reused for each SNP and wholly overwritten.
    std::vector<int32_t> gt(2 * n);
    std::string alleleText;
    std::vector<ShownCalls> shown;
    for (std::size_t j = 0; j < n; ++j) shown.emplace_back(state.callChanges, j);
    for (std::size_t i = 0; i < state.snpCount(); ++i) {
        const std::vector<char> alleles = snpAlleles(state, i);
        std::array<int, 256> index{};
        alleleText.clear();
        for (std::size_t a = 0; a < alleles.size(); ++a) {
            // Maps a letter to its allele number. With alleles A and G, index['A'] is 0,
            // index['G'] is 1 and the text is "A,G", which htslib splits into REF A and ALT G.
            index[static_cast<unsigned char>(alleles[a])] = static_cast<int>(a);
            if (a) alleleText += ',';
            alleleText += alleles[a];
        }
        for (std::size_t j = 0; j < n; ++j) {
            const PedigreeMember& member = state.members[j];
            // "a|b": the separator is the phase bit of the second allele.
            gt[2 * j] = bcf_gt_unphased(index[static_cast<unsigned char>(member.haplotype1.alleles[i])]);
            // htslib packs an allele as (number + 1) * 2, plus 1 when phased. Haplotypes G and A
            // over "A,G" thus give 4 and 3, written as "1|0".
            gt[2 * j + 1] = bcf_gt_phased(index[static_cast<unsigned char>(member.haplotype2.alleles[i])]);
            // A call genotyping changed shows as genotyped: "./." when
            // missing, else unphased in allele order (an error has no phase).
            if (const Genotype* changed = shown[j].at(i)) {
                if (isMissing(*changed)) {
                    gt[2 * j] = gt[2 * j + 1] = bcf_gt_missing;
                } else {
                    gt[2 * j] = bcf_gt_unphased(index[static_cast<unsigned char>(changed->first)]);
                    gt[2 * j + 1] = bcf_gt_unphased(index[static_cast<unsigned char>(changed->second)]);
                }
            }
        }
        // One record serves all SNPs. Clearing also resets the contig and position, so it must
        // come before they are set.
        bcf_clear(out.record);
        out.record->rid = contig;
        // htslib counts positions from 0 and adds the one back in the text: panel position 100 is
        // stored as 99 and written as 100.
        out.record->pos = state.snpPositions[i] - 1;
        if (bcf_update_id(out.header, out.record, state.rsIds[i].c_str()) < 0 ||
            bcf_update_alleles_str(out.header, out.record, alleleText.c_str()) < 0 ||
            bcf_update_genotypes(out.header, out.record, gt.data(), static_cast<int>(gt.size())) < 0 ||
            bcf_write(out.file, out.header, out.record) != 0) {
            throw OutputError(path, "cannot write the record of SNP " + state.rsIds[i] + ": " + errnoText());
        }
    }
}

/// Closes the VCF and builds its tabix index.
void closeVcf(HtsFile& out, const std::string& path, const std::string& indexPath) {
    // The last compressed block is flushed here, so a full disk may show only in this result. The
    // handle is freed even on failure, hence it is set to null before the throw, or the destructor
    // would close it twice.
    const int closed = hts_close(out.file);
    out.file = nullptr;
    if (closed != 0) throw OutputError(path, errnoText());
    // The index is built by reading the finished file back, so the VCF must be closed first. The 0
    // selects the TBI format instead of CSI, the 1 a single thread.
    if (bcf_index_build3(path.c_str(), indexPath.c_str(), 0, 1) != 0) {
        throw OutputError(indexPath, "cannot build the tabix index");
    }
}

void writeVcf(const AnalysisState& state, const std::string& path, const std::string& indexPath) {
    HtsFile out;
    openVcf(out, path, {state.chromosomeName()}, state);
    writeRecords(out, path, state);
    closeVcf(out, path, indexPath);
}

const char* famSex(int sex) { return sex == 1 ? "1" : sex == 2 ? "2" : "0"; }
/// An unknown phenotype keeps the pedigree's own code (0 or -9): it was only
/// simulated as unaffected.
std::string famPhenotype(const PedigreeMember& member) {
    if (!member.affectionKnown) return std::to_string(member.unknownCode);
    return member.affection == 0 ? "2" : member.affection == 1 ? "1" : "0";
}

/// Writes the FAM of the members. One family (`family`, named after the
/// file) holds them all, unless the pedigree repeats ids across families: its
/// members keep their own families and ids then, as the VCF's FAMILY_ID
/// samples split back into.
void writeFam(const AnalysisState& state, OutputFile& file, const std::string& family) {
    // The keys are views into the members' own ids, valid while `state` is unchanged. If an id
    // occurs twice, the first member keeps it.
    std::map<std::string_view, const PedigreeMember*> byId;
    for (const auto& member : state.members) byId.emplace(member.id, &member);
    auto idInFamily = [](const PedigreeMember& m) -> const std::string& { return m.familyId.empty() ? m.id : m.familyId; };
    // A parent outside the family (a founder's "0", or the 5-column layout's
    // "NA") is PLINK's "0".
    auto parent = [&](const std::string& id) {
        // Parents are looked up by full id but written by their id within the family, so the
        // column matches the parent's own row: a father "F1_1" whose familyId is "1" is written as
        // "1".
        const auto at = byId.find(id);
        return at == byId.end() ? std::string("0") : idInFamily(*at->second);
    };
    for (const auto& member : state.members) {
        file.write((member.familyId.empty() ? family : member.family) + ' ' + idInFamily(member) + ' ' +
                   parent(member.fatherId) + ' ' + parent(member.motherId) + ' ' + famSex(member.sex) + ' ' +
                   famPhenotype(member) + '\n');
    }
}

}  // namespace

// Needs haplotypes that reach `snp`, which requireSimulated establishes. Exports also call it just
// for its throw and drop the result.
std::vector<char> snpAlleles(const AnalysisState& state, std::size_t snp) {
    std::array<bool, 256> seen{};
    std::vector<char> alleles;
    for (const auto& member : state.members) {
        for (const Haplotype* haplotype : {&member.haplotype1, &member.haplotype2}) {
            const char letter = haplotype->alleles[snp];
            // A letter is tested as a base only when first met; one already seen has passed.
            if (seen[static_cast<unsigned char>(letter)]) continue;
            if (!isBase(letter)) {
                throw Error("--export-vcf: SNP " + state.rsIds[snp] + " (index " + std::to_string(snp) +
                            ") has the allele " + quoted(std::string_view(&letter, 1)) + " in member " +
                            quoted(member.id) + ", expected a base (A, C, G, T or N) that a VCF can carry");
            }
            seen[static_cast<unsigned char>(letter)] = true;
            alleles.push_back(letter);
        }
    }
    // Letters were gathered in member order; sorting keeps that order from deciding which is REF.
    std::sort(alleles.begin(), alleles.end(), [](char a, char b) { return alleleRank(a) < alleleRank(b); });
    return alleles;
}

std::string famPathFor(const std::string& vcfPath) {
    std::string_view stem = vcfPath;
    // "out/trio.vcf.gz" gives "out/trio.fam"; a path without the suffix just gains ".fam".
    if (stem.ends_with(kVcfSuffix)) stem.remove_suffix(kVcfSuffix.size());
    return std::string(stem) + ".fam";
}

void checkExport(const AnalysisState& state) {
    if (!isContigName(state.chromosomeName())) {
        throw Error("--export-vcf: the chromosome's name " + quoted(state.chromosomeName()) +
                    " cannot name a VCF contig (expected letters, digits and punctuation other than , < > \" ' \\ "
                    "( ) [ ] { }, e.g. --chrom chr20)");
    }
}

// These must be the same three paths that the export opens later, so all sides derive them from
// vcfPath with the same suffix and famPathFor.
void declareExport(ResultSet& set, const std::string& vcfPath) {
    // htslib writes the VCF and builds the index by name: their temporaries
    // must be files.
    set.output("--export-vcf", vcfPath, OutputFile::Target::ReadBack);
    set.output("--export-vcf's index", vcfPath + kIndexSuffix, OutputFile::Target::ReadBack);
    set.output("--export-vcf's FAM", famPathFor(vcfPath), OutputFile::Target::ReadBack);
}

namespace {

/// The FAM of the finished VCF, a member of the set beside it.
void addFam(const AnalysisState& state, const std::string& vcfPath, ResultSet& set) {
    const std::string fam = famPathFor(vcfPath);
    // famPathFor has just appended the four characters of ".fam", so the length cannot underflow.
    // "out/trio.fam" ends as "trio"; a VCF named just ".vcf.gz" leaves nothing, and "family"
    // stands in.
    std::string family = fam.substr(0, fam.size() - 4);
    if (const auto slash = family.rfind('/'); slash != std::string::npos) family.erase(0, slash + 1);
    writeFam(state, set.open(fam), family.empty() ? "family" : famField(family));
}

}  // namespace

void exportFamily(const AnalysisState& state, const std::string& vcfPath, ResultSet& set) {
    if (!std::string_view(vcfPath).ends_with(kVcfSuffix)) {
        throw Error("--export-vcf expects a file name ending in .vcf.gz (a bgzipped VCF), got " + quoted(vcfPath));
    }
    requireSimulated(state);
    // Every SNP's alleles are checked before anything is written.
    for (std::size_t i = 0; i < state.snpCount(); ++i) snpAlleles(state, i);

    OutputFile& vcf = set.open(vcfPath);
    OutputFile& index = set.open(vcfPath + kIndexSuffix);
    // The set's own handles are closed before htslib opens the same files by name, so two writers
    // never share one.
    vcf.close();
    index.close();
    writeVcf(state, vcf.writtenPath(), index.writtenPath());
    addFam(state, vcfPath, set);
}

// What FamilyVcfWriter keeps between calls. The two files belong to the result set, which must
// outlive the writer; only `out` is owned here, and its destructor closes a VCF left unfinished.
struct FamilyVcfWriter::Files {
    Files(const std::string& vcfPath, ResultSet& set)
        : vcf(set.open(vcfPath)), index(set.open(vcfPath + kIndexSuffix)) {
        vcf.close();
        index.close();
    }
    OutputFile& vcf;
    OutputFile& index;
    HtsFile out;
};

FamilyVcfWriter::FamilyVcfWriter(std::string vcfPath, const std::vector<std::string>& contigs,
                                 const AnalysisState& family, ResultSet& set)
    : path_(std::move(vcfPath)), set_(set) {
    if (!std::string_view(path_).ends_with(kVcfSuffix)) {
        throw Error("--export-vcf expects a file name ending in .vcf.gz (a bgzipped VCF), got " + quoted(path_));
    }
    // All names are checked before a file is opened, since openVcf pastes them unescaped into the
    // header lines.
    for (const std::string& contig : contigs) {
        if (!isContigName(contig)) {
            throw Error("--export-vcf: the chromosome name " + quoted(contig) + " cannot name a VCF contig");
        }
    }
    files_ = std::make_unique<Files>(path_, set_);
    openVcf(files_->out, files_->vcf.writtenPath(), contigs, family);
}

// Defined here because destroying the unique_ptr needs the complete Files, which the header only
// declares.
FamilyVcfWriter::~FamilyVcfWriter() = default;

// Call it once per chromosome, with positions in ascending order: tabix indexing fails if a
// contig's records are split up or unsorted, which would show only in finish(). A refused
// chromosome adds no records, but earlier ones are already in the file.
void FamilyVcfWriter::append(const AnalysisState& chromosome) {
    requireSimulated(chromosome);
    for (std::size_t i = 0; i < chromosome.snpCount(); ++i) snpAlleles(chromosome, i);
    writeRecords(files_->out, files_->vcf.writtenPath(), chromosome);
}

// Call once, after the last append: closeVcf ends the stream that append writes to. `family`
// supplies the FAM's rows, so it should hold the members given to the constructor.
void FamilyVcfWriter::finish(const AnalysisState& family) {
    closeVcf(files_->out, files_->vcf.writtenPath(), files_->index.writtenPath());
    addFam(family, path_, set_);
}

}  // namespace varnock

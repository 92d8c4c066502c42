// Reading a pedigree file of either layout and the list of genotyped
// individuals, with every check that can be made from the files alone.
//
// Two layouts, told apart by the first data line (6 fields ending in two
// numbers: PLINK; otherwise 5 fields, further tokens ignored):
//   5 fields: id father mother sex affection      (affection 0 affected, 1 unaffected)
//   6 fields: family id father mother sex phenotype (PLINK: sex 1 male, 2 female,
//             0 unknown; phenotype 1 unaffected, 2 affected, 0 or -9 unknown;
//             a parent "0" is no parent)
// Kept apart from the store so that every reader of a family (the compute
// run, the detector of real data) parses it the same way.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnock {

enum class PedigreeLayout {
    Plain,  ///< id father mother sex affection
    Plink,  ///< family id father mother sex phenotype
};

/// One person as the file gives it, with the affection coded as the
/// simulation reads it.
struct PedigreeEntry {
    std::string family;  ///< PLINK's family column; empty in the plain layout
    /// The person's name everywhere after reading: the file's id, or
    /// FAMILY_ID in a PLINK file whose ids repeat across families (parents
    /// named the same way).
    std::string id;
    /// The id as the file gives it when `id` is FAMILY_ID; else empty.
    std::string familyId;
    std::string fatherId;
    std::string motherId;
    int sex = 0;
    int affection = 1;            ///< 0 affected, 1 unaffected (also for an unknown phenotype)
    bool affectionKnown = true;   ///< false for PLINK's 0 and -9: simulated as unaffected
    int unknownCode = 0;          ///< the file's code of an unknown phenotype (0 or -9)
    bool founder = false;         ///< no parent in the file
    long line = 0;                ///< 1-based line in the file
};

struct PedigreeFile {
    std::string name;  ///< the file as messages name it
    PedigreeLayout layout = PedigreeLayout::Plain;
    /// Parents before their children, file order otherwise.
    std::vector<PedigreeEntry> entries;
    /// Indices into entries of the founders, in order.
    std::vector<std::size_t> founders;
};

/// Said wherever a line fits neither layout.
extern const char* const kPedigreeLayouts;

/// Reads a pedigree file of either layout. A PLINK person is its family and
/// id together, so an id may repeat in other families; the members are then
/// all named FAMILY_ID (see PedigreeEntry::id). Refuses (InputError at the
/// line): a line that fits neither layout or a code its layout does not have;
/// an id used twice (in one family, for PLINK) or the id "0"; a member with
/// one parent but not the other; a parent that is not in the file (the plain
/// layout takes a member both of whose parents are missing for a founder, as
/// founders' parent fields were never read); a parent in another family
/// (PLINK); two FAMILY_ID names that come out the same; a member who is its
/// own ancestor (a member on the loop is named); an empty file. Blank lines
/// are skipped.
PedigreeFile readPedigreeFile(const std::string& path, const std::string& displayName = {});

/// The founder who carries the disease allele: `carrier` (an id), which
/// must be a founder, or else the one affected founder. Refuses (InputError)
/// an id not in the pedigree or not a founder, and with no `carrier`, no
/// affected founder or several. Returns its index into entries.
std::size_t chooseCarrierFounder(const PedigreeFile& pedigree, const std::string& carrier);

/// Chooses the founder who carries the disease allele and refuses the
/// affection patterns a dominant disease passed on by that one founder cannot
/// produce, naming the lines (InputError):
/// - `carrier` (an id) that is not a founder or is unaffected; with no
///   `carrier`, no affected founder or several;
/// - an affected member both of whose parents are unaffected (the simulation
///   could only print that it cannot be born);
/// - an affected member with an affected founder other than the carrier for
///   a parent: that founder has no disease allele to give, and meiosis would
///   stop the run.
/// Returns the carrier's index into entries; `warnings` gets a line for each
/// other affected founder (allowed with `carrier`: it passes nothing on).
std::size_t checkDominantModel(const PedigreeFile& pedigree, const std::string& carrier,
                               std::vector<std::string>& warnings);

/// One line of the list of genotyped individuals ("children.ped": id, an
/// integer, status; status 0 affected).
struct ChildEntry {
    std::string id;
    int status = 0;
    long line = 0;
};

/// Reads the list up to its first empty line; `warnings`, when given, gets a
/// line when lines that are not blank follow it (linesLeftUnread). Refuses a
/// line with fewer than 3 fields, fields 2 and 3 that are not integers, and
/// an id listed twice.
std::vector<ChildEntry> readChildEntries(const std::string& path, const std::string& displayName = {},
                                         std::vector<std::string>* warnings = nullptr);

/// Where one person of the list stands among the members (ids in member
/// order) and how the pedigree codes its affection, for checking the list.
struct MemberAffection {
    std::string_view id;
    int affection = 1;
    bool known = true;
    std::string_view familyId = {};  ///< the file's own id when `id` is FAMILY_ID
};

/// The list children.ped is checked against, from the pedigree's members in
/// member order (the file's entries or the store's members: anything with
/// id, affection, affectionKnown and familyId). The family id is kept, so a
/// bare id that names no member is answered with the FAMILY_ID names it
/// could mean. The views point into `members`, which must outlive the list.
template <class Members>
std::vector<MemberAffection> memberAffections(const Members& members) {
    std::vector<MemberAffection> out;
    out.reserve(members.size());
    for (const auto& m : members) out.push_back({m.id, m.affection, m.affectionKnown, m.familyId});
    return out;
}

/// The member `word` names: the one whose id it is, else the one member whose
/// own id in its family it is (where ids repeat across families members are
/// named FAMILY_ID, and a bare id that only one of them has still names that
/// one). nullopt when it names nobody; when it could mean several, `several`
/// gets their names ("'F_1', 'G_1'") and the answer is nullopt.
std::optional<std::size_t> memberNamed(const std::vector<MemberAffection>& members, std::string_view word,
                                       std::string& several);

/// Index into `members` of every entry, in list order; an entry named by a
/// bare id (memberNamed) takes the member's name. Refuses (InputError at the
/// list's line) an id that names no member or several, and a status that
/// contradicts the member's affection (0 for an unaffected or unknown member,
/// anything else for an affected one).
std::vector<std::size_t> matchChildEntries(std::vector<ChildEntry>& children, const std::string& listName,
                                           const std::vector<MemberAffection>& members,
                                           const std::string& pedigreeName);

}  // namespace varnock

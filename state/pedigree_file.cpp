/*
 * Reads a pedigree into a checked list where parents stand before their children, finds the
 * founder who carries the disease allele, and ties a separate list of genotyped people back to the
 * members. Reading goes in a fixed order: the first non-blank line sets the layout, lines become
 * entries, parents are resolved to positions in file order, repeated ids are renamed, and then the
 * entries are sorted. The carrier and model checks build on that result: they look people up by
 * id, which must be unique by then, and founders are positions in the sorted list. Input that
 * breaks a rule ends in an error naming the file, mostly with a line; softer findings go to a list
 * of warnings.
 */
#include "state/pedigree_file.h"

#include <algorithm>
#include <array>
#include <functional>
#include <queue>
#include <unordered_map>

#include "state/errors.h"
#include "state/text_io.h"

namespace varnock {

// The two layouts number affection differently: affected is 0 in the first and 2 in the second.
// parseLine turns both into 0 or 1, so code after it tests affection == 0 whatever the layout.
const char* const kPedigreeLayouts =
    "5 fields: id father mother sex affection (affection 0 affected, 1 unaffected), or 6 fields (PLINK): family "
    "id father mother sex phenotype (sex 1 male, 2 female, 0 unknown; phenotype 1 unaffected, 2 affected, 0 or -9 "
    "unknown; parent 0 for none)";

namespace {

// In the 6-field layout this is the one word for a parent that may be missing from the file. In
// the 5-field layout an id found on no line means the same. No member may have it as an id, so
// looking it up finds nobody.
constexpr std::string_view kNoParent = "0";

std::string lineRef(long line) { return "line " + std::to_string(line); }

/// The FAMILY_ID names of the members whose own id in their family is
/// `id` ("'FA_1', 'FB_1'"), for a message about a bare id that names nobody
/// alone; empty when no member has it.
template <class Members>
std::string namesInFamilies(const Members& members, std::string_view id) {
    std::string named;
    for (const auto& m : members) {
        // Among pedigree entries familyId is filled in by qualifyRepeatedIds alone, so a file
        // whose ids do not repeat gives an empty result here.
        if (m.familyId == id) named += (named.empty() ? "" : ", ") + quoted(m.id);
    }
    return named;
}

/// "P02" (line 3)
std::string who(const PedigreeEntry& entry) { return quoted(entry.id) + " (" + lineRef(entry.line) + ")"; }

// Splits one line by the layout already chosen and copies the fields into an entry, which then no
// longer depends on the line's buffer. Parents are kept as written; whether they exist is settled
// once the whole file has been read.
PedigreeEntry parseLine(const LineReader& reader, std::string_view line, PedigreeLayout layout) {
    Tokenizer tokens(line);
    std::string_view field[7];
    // Counting stops at seven, the size of the array, so 7 stands for "seven or more" in the
    // message below. The seventh token is read only to tell a 6-field line from a longer one.
    int count = 0;
    while (count < 7 && tokens.next(field[count])) ++count;
    // The code after each call relies on this not returning: it goes on to use the fields and
    // numbers as valid.
    auto neither = [&](const std::string& what) {
        reader.fail(what + "; expected " + kPedigreeLayouts + ", the layout of the file's first line");
    };
    PedigreeEntry entry;
    entry.line = reader.lineNumber();
    if (layout == PedigreeLayout::Plain) {
        // Tokens after the fifth were never read, and still are not.
        if (count < 5) neither("found " + std::to_string(count) + " fields, which fits neither layout");
        entry.id = field[0];
        entry.fatherId = field[1];
        entry.motherId = field[2];
        // The plain layout accepts any integer as the sex, whereas the 6-field layout below is
        // held to 0, 1 and 2.
        if (!parseInt(field[3], entry.sex)) neither("expected an integer sex code, got " + quoted(field[3]));
        if (!parseInt(field[4], entry.affection) || (entry.affection != 0 && entry.affection != 1)) {
            neither("affection " + quoted(field[4]) + " is not a code of the 5-field layout (0 affected, 1 unaffected)");
        }
        return entry;
    }
    if (count != 6) neither("found " + std::to_string(count) + (count == 7 ? " or more" : "") + " fields, not 6");
    entry.family = field[0];
    entry.id = field[1];
    entry.fatherId = field[2];
    entry.motherId = field[3];
    if (!parseInt(field[4], entry.sex) || entry.sex < 0 || entry.sex > 2) {
        neither("sex " + quoted(field[4]) + " is not a code of the 6-field layout (1 male, 2 female, 0 unknown)");
    }
    int phenotype = 0;
    if (!parseInt(field[5], phenotype) || (phenotype != 1 && phenotype != 2 && phenotype != 0 && phenotype != -9)) {
        neither("phenotype " + quoted(field[5]) +
                " is not a code of the 6-field layout (1 unaffected, 2 affected, 0 or -9 unknown)");
    }
    // Phenotype 2 becomes affection 0 and phenotype 1 becomes affection 1. An unknown -9 also
    // becomes 1, so it counts as unaffected, but affectionKnown is false and unknownCode keeps the
    // -9, so the two cases can still be told apart.
    entry.affection = phenotype == 2 ? 0 : 1;
    entry.affectionKnown = phenotype == 1 || phenotype == 2;
    if (!entry.affectionKnown) entry.unknownCode = phenotype;
    return entry;
}

/// Parents before children, file order otherwise: always the earliest line
/// whose parents are placed. Refuses a member who is its own ancestor.
std::vector<std::size_t> parentsFirst(const std::vector<PedigreeEntry>& entries,
                                      const std::vector<std::array<long, 2>>& parents, const std::string& name) {
    // Counts for each member the parents not yet placed, and releases a member when its count
    // reaches 0. With a child on entry 0 and its parents on entries 1 and 2, the counts are 2, 0,
    // 0 and the order comes out as 1, 2, 0. The result holds positions in entries, which is left
    // untouched.
    const std::size_t n = entries.size();
    std::vector<int> waiting(n, 0);
    std::vector<std::vector<std::size_t>> children(n);
    // std::greater makes the smallest position come out first; the default order would take the
    // latest line instead.
    std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> ready;
    for (std::size_t i = 0; i < n; ++i) {
        for (long p : parents[i]) {
            if (p < 0) continue;
            // If both parents are the same entry, it is counted twice here and the child is listed
            // twice below it, so the two decrements later still bring the count to 0.
            ++waiting[i];
            children[static_cast<std::size_t>(p)].push_back(i);
        }
        if (waiting[i] == 0) ready.push(i);
    }
    std::vector<std::size_t> order;
    order.reserve(n);
    while (!ready.empty()) {
        const std::size_t i = ready.top();
        ready.pop();
        order.push_back(i);
        for (std::size_t c : children[i]) {
            if (--waiting[c] == 0) ready.push(c);
        }
    }
    // A member on a loop waits for itself, so its count stays above 0 and it is missing from the
    // order, as are its descendants.
    if (order.size() < n) {
        // Those left over are the loop's members and their descendants. Each
        // has a parent left over, so climbing from one through such parents
        // comes round to a member it passed: that one is on the loop.
        auto parentLeft = [&](std::size_t k) {
            for (long p : parents[k]) {
                if (p >= 0 && waiting[static_cast<std::size_t>(p)] > 0) return static_cast<std::size_t>(p);
            }
            return k;  // not reached: every member left over has one
        };
        std::vector<bool> passed(n, false);
        // This search needs no bound: fewer than n members were placed, so at least one count is
        // above 0.
        std::size_t at = 0;
        while (waiting[at] == 0) ++at;
        // If A and B are each other's parent and D is a child of A, a climb from D passes D, A and
        // B and stops on A, the first one met again. D led to the loop without being on it, so the
        // starting point cannot be reported.
        for (; !passed[at]; at = parentLeft(at)) passed[at] = true;
        // Of the loop's members, the one the file gives first.
        std::size_t first = at;
        // parentLeft gives the same answer for the same member, so this second walk goes round the
        // loop once and ends where it began. For a member who is its own parent it ends at once
        // and first stays as it is.
        for (std::size_t k = parentLeft(at); k != at; k = parentLeft(k)) first = std::min(first, k);
        throw InputError(name, entries[first].line,
                         quoted(entries[first].id) +
                             " is among its own ancestors (a loop of parents), expected a family tree");
    }
    return order;
}

/// The key of a person: PLINK tells people apart by family and id together
/// (the plain layout has no family, so its ids alone). Neither part can hold
/// a tab, which the tokenizer splits on.
std::string personKey(std::string_view family, std::string_view id) {
    // The tab keeps the parts apart: without it, family "A" with id "BC" and family "AB" with id
    // "C" would share the key "ABC". Lookups must build their key here too, with an empty family
    // in the plain layout.
    std::string key(family);
    key += '\t';
    return key.append(id);
}

/// Gives every member of a PLINK file whose ids repeat across families the
/// name FAMILY_ID (parents likewise), as PLINK names the samples of such a
/// set in a VCF: every later reader (children.ped, genotype.txt, a VCF's
/// samples, --carrier, messages) then names one person by one word. Refuses
/// two people whose names would be the same ("A" "B_C" and "A_B" "C").
void qualifyRepeatedIds(std::vector<PedigreeEntry>& entries, const std::string& name) {
    // The keys are views into the entries' ids, which are rewritten further down, so this map may
    // be searched only until the renaming starts.
    std::unordered_map<std::string_view, std::size_t> firstWithId;
    bool repeated = false;
    for (std::size_t i = 0; i < entries.size() && !repeated; ++i) {
        repeated = !firstWithId.emplace(entries[i].id, i).second;
    }
    // One repeated id is enough to rename the whole file, including members whose own id is
    // unique; without a repeat the ids stay as written and familyId is not set.
    if (!repeated) return;
    auto qualified = [](const PedigreeEntry& e, const std::string& id) {
        // The 0 of a missing parent stays 0; with the family in front it would look like the name
        // of a person.
        return id == kNoParent ? id : e.family + "_" + id;
    };
    std::unordered_map<std::string, std::size_t> byName;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        PedigreeEntry& e = entries[i];
        // The bare id has to be saved before id is overwritten, since the new name is built from
        // it and chooseCarrierFounder later accepts it. Putting the member's own family before the
        // parents' ids is right because the caller has already refused parents from another
        // family.
        e.familyId = e.id;
        e.id = qualified(e, e.familyId);
        e.fatherId = qualified(e, e.fatherId);
        e.motherId = qualified(e, e.motherId);
        if (auto [at, fresh] = byName.emplace(e.id, i); !fresh) {
            const PedigreeEntry& other = entries[at->second];
            throw InputError(name, e.line,
                             "id " + quoted(e.familyId) + " of family " + quoted(e.family) + " and id " +
                                 quoted(other.familyId) + " of family " + quoted(other.family) + " (" +
                                 lineRef(other.line) + ") would both be named " + quoted(e.id) +
                                 ", the name that tells people of the same id in different families apart "
                                 "(expected family and id that stay apart when joined by '_')");
        }
    }
}

}  // namespace

// Works on entries in file order until the last loop: byKey, anyFamily and parents all hold
// positions in that order. Entries may therefore not be moved or sorted before parentsFirst has
// used those positions.
PedigreeFile readPedigreeFile(const std::string& path, const std::string& displayName) {
    LineReader reader(path, displayName);
    PedigreeFile result;
    result.name = reader.name();
    std::vector<PedigreeEntry> entries;
    std::unordered_map<std::string, std::size_t> byKey;
    std::string_view line;
    bool first = true;
    while (reader.next(line)) {
        if (isBlankLine(line)) continue;
        if (first) {
            // Six fields ending in two numbers (sex and phenotype): a 5-field
            // line with a stray word after it stays what it always was.
            std::vector<std::string_view> fields;
            Tokenizer tokens(line);
            // Up to seven tokens are taken so that a line of seven or more does not pass for one
            // of six.
            for (std::string_view token; fields.size() < 7 && tokens.next(token);) fields.push_back(token);
            double sex = 0, phenotype = 0;
            // "F1 P1 0 0 1 2" is taken as PLINK, while "P1 0 0 1 0 note" stays plain because its
            // sixth word is no number. Any real number will do here; parseLine then insists on the
            // exact codes, so a wrong code is reported as such and does not change the layout.
            const bool plink = fields.size() == 6 && parseReal(fields[4], sex) && parseReal(fields[5], phenotype);
            result.layout = plink ? PedigreeLayout::Plink : PedigreeLayout::Plain;
            first = false;
        }
        PedigreeEntry entry = parseLine(reader, line, result.layout);
        // If such a member got through, each parent written as 0 would be resolved to it.
        if (entry.id == kNoParent) reader.fail("the id 0 stands for a missing parent, expected another id");
        // entries.size() is the position this entry gets from the push_back below. When the key
        // exists already, emplace leaves the earlier position in place, and the message takes the
        // first line from it.
        if (auto [at, fresh] = byKey.emplace(personKey(entry.family, entry.id), entries.size()); !fresh) {
            reader.fail("identifier " + quoted(entry.id) +
                        (entry.family.empty() ? "" : " of family " + quoted(entry.family)) + " is already used on " +
                        lineRef(entries[at->second].line) + " (expected one line per person)");
        }
        entries.push_back(std::move(entry));
    }
    if (entries.empty()) {
        throw InputError(result.name, 0, std::string("the pedigree has no members; expected lines of ") +
                                             kPedigreeLayouts);
    }
    // A PLINK parent named in another family only, for saying so.
    std::unordered_map<std::string_view, std::size_t> anyFamily;
    // An id used in several families keeps its first member, which is enough for the message. The
    // keys are views into the entries, so the last lookup has to come before qualifyRepeatedIds.
    for (std::size_t i = 0; i < entries.size(); ++i) anyFamily.emplace(entries[i].id, i);

    // Parents by index; -1 for none.
    std::vector<std::array<long, 2>> parents(entries.size(), {-1, -1});
    for (std::size_t i = 0; i < entries.size(); ++i) {
        PedigreeEntry& e = entries[i];
        const std::string* ids[2] = {&e.fatherId, &e.motherId};
        bool named[2] = {false, false};
        for (int k = 0; k < 2; ++k) {
            // The key uses the child's own family, so a person of the same id in another family is
            // not taken for the parent.
            const auto it = byKey.find(personKey(e.family, *ids[k]));
            if (it != byKey.end()) {
                // A parent not found in the plain layout falls through both branches and keeps -1,
                // which makes it a missing parent; in the PLINK layout anything but 0 must be
                // found.
                parents[i][k] = static_cast<long>(it->second);
            } else if (result.layout == PedigreeLayout::Plink && *ids[k] != kNoParent) {
                const char* role = k == 0 ? "father " : "mother ";
                if (const auto elsewhere = anyFamily.find(*ids[k]); elsewhere != anyFamily.end()) {
                    const PedigreeEntry& parent = entries[elsewhere->second];
                    throw InputError(result.name, e.line,
                                     role + who(parent) + " of " + quoted(e.id) + " is in family " +
                                         quoted(parent.family) + ", not in " + quoted(e.family) +
                                         " (expected parents of the same family)");
                }
                throw InputError(result.name, e.line,
                                 role + quoted(*ids[k]) + " of " + quoted(e.id) +
                                     " is not in the pedigree (expected the id of a line, or 0)");
            }
            named[k] = parents[i][k] >= 0;
        }
        if (named[0] != named[1]) {
            const int missing = named[0] ? 1 : 0;
            throw InputError(result.name, e.line,
                             quoted(e.id) + " has a " + (missing ? "father" : "mother") + " in the pedigree but its " +
                                 (missing ? "mother " : "father ") + quoted(*ids[missing]) +
                                 " is not (expected both parents, or neither for a founder)");
        }
        // Both flags are equal once the check above has passed, so looking at one of them is
        // enough.
        e.founder = !named[0];
    }
    // This has to follow the lookups above, whose keys hold the ids as written. The parent
    // positions stay valid, since renaming changes the entries but not their order.
    if (result.layout == PedigreeLayout::Plink) qualifyRepeatedIds(entries, result.name);

    for (std::size_t i : parentsFirst(entries, parents, result.name)) {
        // The size before the push_back is the position this member is about to get, so founders
        // refers to the sorted list and not to the file's order. The order names each position
        // once, so no entry is moved from twice.
        if (entries[i].founder) result.founders.push_back(result.entries.size());
        result.entries.push_back(std::move(entries[i]));
    }
    return result;
}

// Returns a position in pedigree.entries. A named carrier has to be a founder, but its affection
// is not looked at here; checkDominantModel does that. Without a name there must be exactly one
// affected founder.
std::size_t chooseCarrierFounder(const PedigreeFile& pedigree, const std::string& carrier) {
    const auto& entries = pedigree.entries;
    if (!carrier.empty()) {
        // A full id is tried first, so a member with exactly this name wins over another whose
        // bare id is the same word.
        auto it = std::find_if(entries.begin(), entries.end(), [&](const PedigreeEntry& e) { return e.id == carrier; });
        if (it == entries.end()) {
            // A bare id that one member alone has names that member.
            const auto bare = [&](const PedigreeEntry& e) { return !e.familyId.empty() && e.familyId == carrier; };
            // With two or more holders of the bare id nothing is chosen, and the error below lists
            // their full names.
            if (std::count_if(entries.begin(), entries.end(), bare) == 1) {
                it = std::find_if(entries.begin(), entries.end(), bare);
            }
        }
        if (it == entries.end()) {
            const std::string named = namesInFamilies(entries, carrier);
            throw InputError(pedigree.name, 0,
                             "the carrier " + quoted(carrier) + " (--carrier) is not in the pedigree (expected the id "
                                                                "of an affected founder" +
                                 (named.empty() ? ")"
                                                : "; ids repeat across families, so members are named FAMILY_ID: " +
                                                      named + ")"));
        }
        if (!it->founder) {
            throw InputError(pedigree.name, it->line,
                             "the carrier " + quoted(carrier) +
                                 " (--carrier) has parents in the pedigree; expected a founder, who brings the disease "
                                 "allele into the family");
        }
        return static_cast<std::size_t>(it - entries.begin());
    }
    std::vector<std::size_t> affected;
    for (std::size_t f : pedigree.founders) {
        // Founders of unknown phenotype have affection 1 and so are not candidates.
        if (entries[f].affection == 0) affected.push_back(f);
    }
    if (affected.empty()) {
        const bool unknown = std::any_of(pedigree.founders.begin(), pedigree.founders.end(),
                                         [&](std::size_t f) { return !entries[f].affectionKnown; });
        throw InputError(pedigree.name, 0,
                         std::string("no founder (a member without parents in the file) is affected, so none can "
                                     "bring the disease allele into the family (expected exactly one affected "
                                     "founder, or --carrier ID)") +
                             (unknown ? "; a founder of unknown phenotype is simulated as unaffected, so mark the "
                                        "one who carries the allele affected in the file"
                                      : ""));
    }
    if (affected.size() > 1) {
        std::string lines;
        for (std::size_t f : affected) lines += (lines.empty() ? "" : ", ") + who(entries[f]);
        throw InputError(pedigree.name, 0,
                         "several founders are affected: " + lines +
                             "; the disease allele is planted on one of them (expected one affected founder, or "
                             "--carrier ID naming the one who carries it)");
    }
    return affected[0];
}

// Throws when the affections contradict a dominant allele that enters through the chosen founder
// alone. The warnings are added last, so a pedigree that is refused adds none.
std::size_t checkDominantModel(const PedigreeFile& pedigree, const std::string& carrier,
                               std::vector<std::string>& warnings) {
    const auto& entries = pedigree.entries;
    auto fail = [&](const PedigreeEntry& at, const std::string& message) {
        throw InputError(pedigree.name, at.line, message);
    };
    // The first of two equal ids would hide the second here, so this counts on the unique ids that
    // readPedigreeFile leaves. The keys are views into the pedigree, which does not change during
    // the call.
    std::unordered_map<std::string_view, std::size_t> byId;
    for (std::size_t i = 0; i < entries.size(); ++i) byId.emplace(entries[i].id, i);

    const std::size_t chosen = chooseCarrierFounder(pedigree, carrier);
    // Needed only for a named carrier: without a name, the choice was made among affected
    // founders.
    if (!carrier.empty() && entries[chosen].affection != 0) {
        const PedigreeEntry& e = entries[chosen];
        fail(e, "the carrier " + quoted(carrier) + " (--carrier) is " +
                    (e.affectionKnown ? "unaffected" : "of unknown phenotype (simulated as unaffected)") +
                    "; under a dominant model the carrier is affected (expected an affected founder)");
    }

    auto describe = [](const PedigreeEntry& e) {
        return who(e) + (e.affection == 0 ? " affected" : e.affectionKnown ? " unaffected" : " unknown, simulated as unaffected");
    };
    for (const PedigreeEntry& e : entries) {
        if (e.founder || e.affection != 0) continue;
        // at() finds both parents because a member who is not a founder has both in the pedigree,
        // and their ids were renamed together with the child's references to them.
        const PedigreeEntry& father = entries[byId.at(e.fatherId)];
        const PedigreeEntry& mother = entries[byId.at(e.motherId)];
        if (father.affection != 0 && mother.affection != 0) {
            fail(e, "the affected " + quoted(e.id) + " has two unaffected parents, father " + describe(father) +
                        " and mother " + describe(mother) +
                        "; a dominant disease comes from an affected parent (expected one parent affected)");
        }
        // Only founders are tested, because an affected parent with parents of its own gets its
        // own turn in the outer loop. Together the two checks mean that climbing from an affected
        // member through affected parents ends at the carrier.
        for (const PedigreeEntry* parent : {&father, &mother}) {
            if (parent->affection == 0 && parent->founder && &*parent != &entries[chosen]) {
                fail(e, "the affected " + quoted(e.id) + " has the affected founder " + who(*parent) +
                            " for a parent, who does not carry the disease allele (the carrier is " +
                            who(entries[chosen]) +
                            "); it cannot pass the disease on (expected the disease to come down from the carrier)");
            }
        }
    }
    for (std::size_t f : pedigree.founders) {
        // What is left are affected founders without an affected child, since one with such a
        // child was refused above. They occur only when the carrier was named; otherwise a second
        // affected founder is an error already.
        if (f == chosen || entries[f].affection != 0) continue;
        warnings.push_back(pedigree.name + ":" + std::to_string(entries[f].line) + ": founder " +
                           quoted(entries[f].id) + " is marked affected, but only the carrier " + who(entries[chosen]) +
                           " has the disease allele; it passes none on");
    }
    return chosen;
}

// Returns the records in file order, which callers must keep because position ties them to the
// genotype columns. warnings may be null; text after the list is then not looked for.
std::vector<ChildEntry> readChildEntries(const std::string& path, const std::string& displayName,
                                         std::vector<std::string>* warnings) {
    LineReader reader(path, displayName);
    std::string_view line;
    std::vector<ChildEntry> result;
    // Line of every identifier read here: the records are matched to the
    // genotype columns by position, so a repeated line shifts them all.
    std::unordered_map<std::string, long> seen;
    while (reader.next(line)) {
        // Unlike in the pedigree, a blank line is not skipped, so a file that begins with one
        // gives an empty list.
        if (isBlankLine(line)) {  // the first empty line ends the list
            if (warnings) {
                if (std::string left = linesLeftUnread(reader); !left.empty()) warnings->push_back(std::move(left));
            }
            break;
        }
        Tokenizer tokens(line);
        std::string_view field[3];
        int count = 0;
        while (count < 3 && tokens.next(field[count])) ++count;
        if (count < 3) reader.fail("expected 3 fields (id, an integer, status), found " + std::to_string(count));
        int ignored = 0;
        ChildEntry entry;
        // The second field must be an integer, but its value is dropped. Words after the third
        // field are not read.
        if (!parseInt(field[1], ignored)) reader.fail("expected an integer in field 2, got " + quoted(field[1]));
        if (!parseInt(field[2], entry.status)) {
            reader.fail("expected an integer status (0 affected), got " + quoted(field[2]));
        }
        entry.id = field[0];
        entry.line = reader.lineNumber();
        // This compares ids as written; one person listed under both a bare and a full name is
        // found only in matchChildEntries.
        if (auto [at, fresh] = seen.emplace(entry.id, entry.line); !fresh) {
            reader.fail("identifier " + quoted(entry.id) + " is already listed on line " +
                        std::to_string(at->second) + " (expected one line per genotyped individual)");
        }
        result.push_back(std::move(entry));
    }
    return result;
}

// An exact id wins even if bare ids matched before it, so a bare match cannot be returned until
// all members have been seen. With members FA_1 and FB_1, "FA_1" gives the first, while "1" gives
// no member and puts both names in several. Test the result before several, which may be filled
// even when an exact match follows.
std::optional<std::size_t> memberNamed(const std::vector<MemberAffection>& members, std::string_view word,
                                       std::string& several) {
    several.clear();
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].id == word) return i;
        if (!members[i].familyId.empty() && members[i].familyId == word) {
            if (!found) found = i;
            else several = namesInFamilies(members, word);
        }
    }
    return several.empty() ? found : std::nullopt;
}

// Gives for each child, in list order, the position of its member, and rewrites a bare child id to
// the member's full name in the caller's list.
std::vector<std::size_t> matchChildEntries(std::vector<ChildEntry>& children, const std::string& listName,
                                           const std::vector<MemberAffection>& members,
                                           const std::string& pedigreeName) {
    std::unordered_map<std::string_view, std::size_t> byId;
    for (std::size_t i = 0; i < members.size(); ++i) byId.emplace(members[i].id, i);
    std::vector<std::size_t> result;
    result.reserve(children.size());
    for (ChildEntry& child : children) {
        auto it = byId.find(child.id);
        if (it == byId.end()) {
            // Where ids repeat across families members are named FAMILY_ID;
            // a bare id still names the one member who has it, never a guess
            // among several.
            std::string several;
            // The exact lookup has just failed, so a result here comes from a bare id that one
            // member alone has.
            if (const auto one = memberNamed(members, child.id, several)) {
                child.id = std::string(members[*one].id);
                // The new name was taken from members, so this lookup succeeds and the code below
                // can use the iterator.
                it = byId.find(child.id);
            } else {
                throw InputError(listName, child.line,
                                 several.empty()
                                     ? quoted(child.id) + " is not a member of the pedigree " + pedigreeName +
                                           " (expected the id of a member)"
                                     : quoted(child.id) + " could be any of " + several + " in the pedigree " +
                                           pedigreeName + ", whose ids repeat across families, so that its members "
                                           "are named FAMILY_ID (expected one of those names)");
            }
        }
        // Each earlier child added one position to result, so the place of the match is also the
        // index of that child, whose line the message gives.
        if (const auto seen = std::find(result.begin(), result.end(), it->second); seen != result.end()) {
            // "A" and "F_A" may both be listed: one person.
            throw InputError(listName, child.line,
                             quoted(child.id) + " is listed already, on line " +
                                 std::to_string(children[static_cast<std::size_t>(seen - result.begin())].line) +
                                 " (expected each member once)");
        }
        const MemberAffection& member = members[it->second];
        // Only zero against non-zero is compared: a status of 2 agrees with an affection of 1. The
        // known flag changes the wording of the message and not the outcome.
        if ((child.status == 0) != (member.affection == 0)) {
            const std::string pedigreeSays = member.affection == 0 ? "affected"
                                             : member.known        ? "unaffected"
                                                                   : "of unknown phenotype, which a genotype list cannot call affected";
            throw InputError(listName, child.line,
                             "status " + std::to_string(child.status) + " (" +
                                 (child.status == 0 ? "affected" : "unaffected") + ") of " + quoted(child.id) +
                                 " contradicts the pedigree " + pedigreeName + ", where it is " + pedigreeSays +
                                 " (expected status " + (member.affection == 0 ? "0" : "1") + ")");
        }
        result.push_back(it->second);
    }
    return result;
}

}  // namespace varnock

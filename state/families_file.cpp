/*
 * Reads the table of families into entries, refusing the whole table at the first fault.
 * readFamiliesFile takes lines from a LineReader, cuts them with tabFields, and lets the first
 * line that is neither blank nor a comment fix where each column stands. Later lines are read
 * through that mapping, their paths resolved against the table's directory and their names derived
 * by familyName. Names must be unique, since each one becomes a results directory.
 */
#include "state/families_file.h"

#include <array>
#include <filesystem>
#include <map>

#include "state/errors.h"
#include "state/line_reader.h"
#include "state/quoting.h"

namespace varnock {

namespace {

// Empty cells are kept, so n tabs give n + 1 fields: "a\t\tb" gives "a", "" and "b". The result
// has at least one field, which makes out.back() valid even for an empty line.
std::vector<std::string> tabFields(std::string_view line) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (true) {
        const std::size_t tab = line.find('\t', from);
        out.emplace_back(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
        if (tab == std::string_view::npos) break;
        from = tab + 1;
    }
    // A Windows line end is no part of the last path.
    if (!out.back().empty() && out.back().back() == '\r') out.back().pop_back();
    return out;
}

}  // namespace

// Works on the file name alone, so VCFs of one base name in different directories get the same
// name. The result can be empty: "{chrom}.vcf.gz" loses its extension and then its placeholder.
std::string familyName(const std::string& vcf) {
    std::string name = std::filesystem::path(vcf).filename().string();
    for (const char* extension : {".vcf.gz", ".vcf.bgz", ".vcf", ".bcf"}) {
        const std::string_view e(extension);
        // The strict size test keeps a file called just ".vcf" from losing its whole name here.
        // One extension at most is removed.
        if (name.size() > e.size() && name.ends_with(e)) {
            name.resize(name.size() - e.size());
            break;
        }
    }
    // fam1.chr{chrom}.vcf.gz, one VCF per chromosome, is family fam1.chr.
    for (std::size_t at; (at = name.find("{chrom}")) != std::string::npos;) name.erase(at, 7);
    while (!name.empty() && (name.back() == '.' || name.back() == '_' || name.back() == '-')) name.pop_back();
    return name;
}

std::vector<FamilyEntry> readFamiliesFile(const std::string& path) {
    LineReader reader(path);
    const std::filesystem::path base = std::filesystem::path(path).parent_path();
    // Makes a cell relative to the table's directory, by text alone and without looking at the
    // disk: "../vcf/a.vcf" in study/families.tsv becomes "vcf/a.vcf". An empty cell stays empty,
    // so it is not mistaken for the directory itself.
    auto placed = [&](const std::string& cell) {
        if (cell.empty() || std::filesystem::path(cell).is_absolute()) return cell;
        return (base / cell).lexically_normal().string();
    };
    static constexpr std::array<const char*, 3> kColumns{"vcf", "pedigree", "children"};
    std::array<std::size_t, 3> column{};
    std::size_t width = 0;
    bool header = false;
    std::vector<FamilyEntry> out;
    std::map<std::string, long> named;
    std::string_view line;
    while (reader.next(line)) {
        if (line.empty() || line == "\r" || line.front() == '#') continue;
        const std::vector<std::string> cells = tabFields(line);
        // The reader counts skipped lines too, so this is the line number an editor shows.
        const long at = reader.lineNumber();
        if (!header) {
            header = true;
            width = cells.size();
            for (std::size_t k = 0; k < kColumns.size(); ++k) {
                std::size_t found = width;
                for (std::size_t c = 0; c < width; ++c) {
                    if (cells[c] == kColumns[k]) found = c;
                }
                if (found == width) {
                    throw InputError(path, at, std::string("no column ") + kColumns[k] +
                                                   " in the header (expected the tab-separated columns vcf, "
                                                   "pedigree and children)");
                }
                column[k] = found;
            }
            // All three names were found by now, so a width of three also rules out extra and
            // repeated columns.
            if (width != kColumns.size()) {
                throw InputError(path, at, "expected exactly the columns vcf, pedigree and children in the header");
            }
            continue;
        }
        if (cells.size() != width) {
            throw InputError(path, at, "expected " + std::to_string(width) + " tab-separated fields, found " +
                                           std::to_string(cells.size()));
        }
        FamilyEntry e;
        e.line = at;
        e.vcf = placed(cells[column[0]]);
        e.pedigree = placed(cells[column[1]]);
        // "." is tested before placing, which would otherwise turn it into the table's directory.
        e.children = cells[column[2]] == "." ? std::string() : placed(cells[column[2]]);
        if (cells[column[0]].empty() || cells[column[1]].empty()) {
            throw InputError(path, at, "expected a VCF and a pedigree for every family");
        }
        e.name = familyName(cells[column[0]]);
        if (e.name.empty() || e.name == "." || e.name == "..") {
            throw InputError(path, at, "the VCF " + varnock::quoted(cells[column[0]]) +
                                           " gives the family no name (expected a file name before its extension)");
        }
        // emplace leaves an existing entry alone, so it->second is the line where the name first
        // appeared.
        if (const auto [it, fresh] = named.emplace(e.name, at); !fresh) {
            throw InputError(path, at, "family " + varnock::quoted(e.name) + " is also on line " + std::to_string(it->second) +
                                           " (expected VCFs of different base names: the name is the family's "
                                           "results directory)");
        }
        out.push_back(std::move(e));
    }
    if (!header) throw InputError(path, 1, "no header (expected the tab-separated columns vcf, pedigree and children)");
    if (out.size() < 2) {
        throw InputError(path, reader.lineNumber(), "expected at least two families (one family: detect --genome)");
    }
    return out;
}

}  // namespace varnock

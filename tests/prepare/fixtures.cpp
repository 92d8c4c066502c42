/*
 * Builds the inputs the converter tests feed in and collects what comes back. makeVcf returns text
 * that a test writes to disk itself, writeBcf copies such a file record by record into BCF through
 * htslib, and convertAll runs a conversion with a callback that gathers its lines. fields cuts
 * those lines, or lines of the source files, into columns for comparison.
 */
#include "fixtures.h"

#include <sys/stat.h>

#include <htslib/vcf.h>

#include <algorithm>
#include <stdexcept>

namespace varnock::prepare::test {

bool haveFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::string makeVcf(int samples, const std::vector<VcfRecord>& records, const std::string& contig) {
    // Every chromosome named gets a contig line, so htslib has no reason to warn.
    std::vector<std::string> contigs{contig};
    for (const VcfRecord& r : records) {
        if (std::find(contigs.begin(), contigs.end(), r.chromosome) == contigs.end()) contigs.push_back(r.chromosome);
    }
    std::string text = "##fileformat=VCFv4.2\n";
    for (const std::string& c : contigs) text += "##contig=<ID=" + c + ">\n";
    text += "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
                       "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
    for (int s = 0; s < samples; ++s) text += "\tS" + std::to_string(s);
    text += '\n';
    for (const VcfRecord& r : records) {
        text += r.chromosome + '\t' + std::to_string(r.pos) + "\t.\t" + r.ref + '\t' + r.alt + "\t.\t.\t.\tGT";
        // With gt "0|1" and firstSampleGt ".|." the row ends in .|. for S0 and 0|1 for every later
        // sample. An empty firstSampleGt means S0 gets gt like the rest.
        for (int s = 0; s < samples; ++s) text += '\t' + (s == 0 && !r.firstSampleGt.empty() ? r.firstSampleGt : r.gt);
        text += '\n';
    }
    return text;
}

void writeBcf(const std::string& vcf, const std::string& bcf) {
    htsFile* in = hts_open(vcf.c_str(), "r");
    htsFile* out = hts_open(bcf.c_str(), "wb");
    if (!in || !out) throw std::runtime_error("cannot open " + vcf + " or " + bcf);
    bcf_hdr_t* header = bcf_hdr_read(in);
    if (bcf_hdr_write(out, header) != 0) throw std::runtime_error("cannot write " + bcf);
    bcf1_t* record = bcf_init();
    while (bcf_read(in, header, record) == 0) {
        if (bcf_write(out, header, record) != 0) throw std::runtime_error("cannot write " + bcf);
    }
    bcf_destroy(record);
    bcf_hdr_destroy(header);
    hts_close(in);
    // Closing can still flush buffered data, so its result is checked just as each write is.
    if (hts_close(out) != 0) throw std::runtime_error("cannot close " + bcf);
}

Converted convertAll(const PanelOptions& options) {
    Converted out;
    out.summary = convertPanel(options, [&](std::string_view line) { out.lines.emplace_back(line); });
    return out;
}

std::vector<std::string> fields(const std::string& line, char separator) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The <= keeps the empty field after a trailing separator: "a " gives "a" and "". Two
    // separators in a row also give an empty field between them, and an empty line gives one empty
    // field.
    while (start <= line.size()) {
        std::size_t end = line.find(separator, start);
        if (end == std::string::npos) end = line.size();
        out.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace varnock::prepare::test

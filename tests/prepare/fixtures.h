// Helpers for the converter's tests: small VCF texts written inline, and
// where the Debian example packages put their real data.
#pragma once

#include <string>
#include <vector>

#include "prepare/panel.h"

namespace varnock::prepare::test {

inline const std::string kShapeitDir = "/usr/share/doc/shapeit4/examples/test/";
inline const std::string kEagleDir = "/usr/share/doc/bio-eagle/examples/";

bool haveFile(const std::string& path);

/// A VCF text with `samples` samples S0..S<n-1> on contig `chromosome`.
/// Each record is "pos ref alt gt" and the genotype is given to every sample;
/// `firstSampleGt`, when set, replaces the first sample's genotype.
struct VcfRecord {
    long long pos;
    std::string ref, alt, gt, firstSampleGt;
    std::string chromosome = "20";
};
std::string makeVcf(int samples, const std::vector<VcfRecord>& records, const std::string& contig = "20");

/// Rewrites a VCF text as BCF, as htslib writes it.
void writeBcf(const std::string& vcf, const std::string& bcf);

/// Runs convertPanel and keeps every written line.
struct Converted {
    PanelSummary summary;
    std::vector<std::string> lines;
};
Converted convertAll(const PanelOptions& options);

/// Splits a line at every `separator`.
std::vector<std::string> fields(const std::string& line, char separator = ' ');

}  // namespace varnock::prepare::test

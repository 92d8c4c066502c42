// libFuzzer target for the converter's VCF record path (`varnock prepare
// --vcf`): the fuzz input is a text VCF, converted twice: with every sample
// (htslib decodes them all) and with the first sample only (htslib's sample
// subset). The sample minimum is lowered to one so that small inputs reach
// the records and their calls.
//
// Inputs that are not text (BCF, compressed data) are passed over: htslib
// sizes a BCF record's buffers from its length fields before reading it (up
// to 4 GiB each), which libFuzzer reports as running out of memory, though
// the converter refuses the record once the read comes up short. The BCF
// records themselves are tried by the converter's tests.
//
// A refusal (InputError) is a clean outcome. What a conversion writes must
// be varnock's layout: every row ends in two letters A/C/G/T per sample, and
// every record is either kept or counted under one reason; anything else
// aborts, as do sanitizer reports and escaping exceptions.
#include <htslib/hts_log.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/workdir.h"
#include "prepare/panel.h"
#include "state/errors.h"

namespace {

using namespace varnock::prepare;

constexpr const char* kInput = "panel.vcf";

bool isAcgt(char c) { return c == 'A' || c == 'C' || c == 'G' || c == 'T'; }

/// Whether `row` ends in " X" for each of 2 x `samples` haplotypes; the id
/// before them may hold anything the file had.
bool endsInAlleles(std::string_view row, int samples) {
    const std::size_t tail = 4 * static_cast<std::size_t>(samples);
    if (row.size() < tail) return false;
    for (std::size_t at = row.size() - tail; at < row.size(); at += 2) {
        if (row[at] != ' ' || !isAcgt(row[at + 1])) return false;
    }
    return true;
}

void convert(int firstSamples) {
    PanelOptions options;
    options.vcf = kInput;
    options.samples.first = firstSamples;
    options.minimumSamples = 1;
    std::vector<std::string> lines;  // the header, then the rows
    PanelSummary summary;
    try {
        summary = convertPanel(options, [&](std::string_view line) { lines.emplace_back(line); });
    } catch (const varnock::Error&) {
        return;
    }
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (!endsInAlleles(lines[i], summary.samples)) std::abort();
    }
    const long long dropped = std::accumulate(summary.dropped.begin(), summary.dropped.end(), 0LL);
    const std::vector<int>& positions = summary.positions;
    if (summary.kept != static_cast<long long>(lines.size()) - 1 || summary.kept + dropped != summary.records ||
        static_cast<long long>(positions.size()) != summary.kept ||
        std::adjacent_find(positions.begin(), positions.end(), std::greater_equal<int>()) != positions.end()) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hts_set_log_level(HTS_LOG_OFF);  // htslib's own complaints about the damaged records
    varnock::fuzz::enterPrivateDirectory("varnock-fuzz-prepare");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || data[0] != '#') return 0;  // text VCF opens with its header
    varnock::fuzz::writeInput(kInput, data, size);
    convert(0);
    convert(1);
    return 0;
}

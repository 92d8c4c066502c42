/*
 * Reads the picked letters of one haplotype from the shared state, anew at each paint, and draws
 * them in red.
 */
#include "ui/content_display.h"

#include <algorithm>
#include <cstdint>

namespace varnock {

std::string ContentDisplay::text() const {
    constexpr std::size_t kDiseaseCarrier = 2;
    if (state_.members.size() <= kDiseaseCarrier) return {};
    const auto& alleles = state_.members[kDiseaseCarrier].haplotype1.alleles;
    // The cast turns -1 into 4294967295: as a start it lies past the end and gives nothing, as an
    // end it reads through the last allele.
    const std::uint64_t first = static_cast<std::uint32_t>(state_.contentRange.rangeStart);
    const std::uint64_t last = static_cast<std::uint32_t>(state_.contentRange.rangeEnd);
    // 64-bit bounds: a last index of 0xFFFFFFFF must still end the walk.
    const std::uint64_t end = std::min<std::uint64_t>(last + 1, alleles.size());
    std::string letters;
    for (std::uint64_t p = first; p < end; ++p) letters += alleles[p];
    return letters;
}

void ContentDisplay::OnPaint(Surface& paint) const {
    paint.setTextColor(kRed);
    paint.textOut(kTextX, kTextY, text());
}

}  // namespace varnock

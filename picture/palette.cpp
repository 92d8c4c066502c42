#include "picture/palette.h"

namespace varnock::palette {

std::string founderColor(std::size_t founder, int haplotype) {
    // Hues away from green, red, yellow and purple, which name other kinds.
    static const char* const dark[] = {"#1565c0", "#6d4c41", "#00838f", "#546e7a", "#ef6c00",
                                       "#ad1457", "#283593", "#4e342e", "#00695c", "#5d4037"};
    static const char* const light[] = {"#90caf9", "#bcaaa4", "#80deea", "#b0bec5", "#ffcc80",
                                        "#f48fb1", "#9fa8da", "#d7ccc8", "#80cbc4", "#a1887f"};
    const std::size_t k = founder % 10;
    return haplotype == 0 ? dark[k] : light[k];
}

}  // namespace varnock::palette

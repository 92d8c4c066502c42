#include "prepare/chromosome.h"

namespace varnock::prepare {

std::string_view chromosomeKey(std::string_view name) {
    if (name.size() > 3 && (name[0] == 'c' || name[0] == 'C') && (name[1] == 'h' || name[1] == 'H') &&
        (name[2] == 'r' || name[2] == 'R')) {
        name.remove_prefix(3);
    }
    return name;
}

bool sameChromosome(std::string_view a, std::string_view b) { return chromosomeKey(a) == chromosomeKey(b); }

}  // namespace varnock::prepare

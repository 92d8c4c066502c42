#include "state/random.h"

#include <ctime>

namespace varnock {

std::uint32_t Random::reseed() {
    std::uint32_t value = fixedSeed_ ? *fixedSeed_ : static_cast<std::uint32_t>(std::time(nullptr));
    seed(value);
    return value;
}

}  // namespace varnock

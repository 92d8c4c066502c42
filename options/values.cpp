/*
 * Ready-made CLI11 validators that check or rewrite an option's text before CLI11 converts it to a
 * number.
 */
#include "options/values.h"

#include <string>

#include "state/numbers.h"

namespace varnock {

CLI::Validator probability() {
    return CLI::Validator(
        [](std::string& text) {
            double value = 0;
            // An empty string tells CLI11 the value passed; NaN fails both comparisons.
            return parseReal(text, value) && value >= 0.0 && value <= 1.0
                       ? std::string()
                       : "expected a probability from 0 to 1, got " + text;
        },
        "P");
}

CLI::Option* decimal(CLI::Option* option) { return option->transform(CLI::Validator(normalizeDecimal, "")); }

}  // namespace varnock

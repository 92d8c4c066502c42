/*
 * Checks option text as CLI11 parses it and turns the outcome of a parse into a number the caller
 * can act on. The validators run inside app.parse, so a value they turn away reaches parseGroup as
 * a ParseError.
 */
#include "cli/window_option.h"

#include <algorithm>
#include <string_view>

#include "engine/engine.h"
#include "state/errors.h"
#include "state/text_io.h"

namespace varnock {

CLI::Option* addWindowOption(CLI::App& app, std::optional<std::string>& window) {
    return app
        .add_option("--window", window,
                    "window of the first detection pass: N SNPs (10 to the SNP count) or XcM, converted to SNPs "
                    "by the panel's mean density; the merge joins gaps up to 3N, the extension steps are N/2 "
                    "and N/5 (default 500)")
        ->check(CLI::Validator(
            [](std::string& text) {
                if (text.ends_with("cM")) {
                    double value = 0;
                    // CLI11 takes an empty string as acceptance. For 2.5cM the last two characters
                    // are cut and 2.5 is tested.
                    return parseReal(std::string_view(text).substr(0, text.size() - 2), value) && value > 0
                               ? std::string()
                               : "expected a positive number of cM before cM, got " + text;
                }
                return normalizeDecimal(text);
            },
            "N|XcM"));
}

// transform, unlike check, lets the validator change the text that is then converted.
CLI::Option* decimal(CLI::Option* option) { return option->transform(CLI::Validator(normalizeDecimal, "")); }

int parseGroup(CLI::App& app, std::vector<std::string> group) {
    std::reverse(group.begin(), group.end());  // CLI11 takes the arguments reversed
    try {
        app.parse(group);
    } catch (const CLI::ParseError& e) {
        // --help arrives here too, with code 0.
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }
    return -1;
}

}  // namespace varnock

// --window N|XcM, read alike by compute and detect: a window of the first
// detection pass in SNPs, or in centimorgans converted once by the panel's
// mean density (engine.h: runWindows, windowFromCentimorgans).
#pragma once

#include <optional>
#include <string>

#include <CLI/CLI.hpp>


namespace varnock {

/// Adds --window to `app`, checked for its shape (N, or a positive XcM) as it
/// is parsed.
CLI::Option* addWindowOption(CLI::App& app, std::optional<std::string>& window);

}  // namespace varnock

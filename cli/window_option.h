// How the main command and varnock detect read their options alike: the
// argument groups, decimal integers, and --window N|XcM (a window of the
// first detection pass in SNPs, or in centimorgans converted once by the
// panel's mean density; engine.h: runWindows, windowFromCentimorgans).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace varnock {

/// Adds --window to `app`, checked for its shape (N, or a positive XcM) as it
/// is parsed.
CLI::Option* addWindowOption(CLI::App& app, std::optional<std::string>& window);

/// Integer options read decimal digits only, as the files and dialogs do:
/// CLI11 alone takes "010" for eight and "0x10" for sixteen.
CLI::Option* decimal(CLI::Option* option);

/// Parses one group of arguments with `app`; returns an exit code (0 after
/// --help or --version, 2 on a parse error), or -1 to go on.
int parseGroup(CLI::App& app, std::vector<std::string> group);

}  // namespace varnock

// Checks of option values that every front end's options share, in CLI11's
// terms.
#pragma once

#include <CLI/CLI.hpp>

namespace varnock {

/// Integer options read decimal digits only, as the files and dialogs do:
/// CLI11 alone takes "010" for eight and "0x10" for sixteen.
CLI::Option* decimal(CLI::Option* option);

/// A finite number from 0 to 1 ("nan" and "inf" read as numbers to CLI11).
CLI::Validator probability();

}  // namespace varnock

// How every subcommand of varnock reads its arguments: the options several
// subcommands take come from options/ (shared with varnock-gui), one
// declaration of each command of the chain (compute and the follow-ups), one splitter that cuts
// the arguments into groups by asking CLI11 which options take a value, and
// one dispatcher of the follow-up commands.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "engine/engine.h"
#include "options/shared_options.h"
#include "options/values.h"

namespace varnock {

// ---- Values -------------------------------------------------------------------------

/// A --delta option: decimal, a percentage of a window from 0 to 100 (more
/// would allow more mismatches than a window has SNPs).
CLI::Option* deltaOption(CLI::Option* option);

/// Adds --window to `app`, checked for its shape (N, or a positive XcM) as it
/// is parsed.
CLI::Option* addWindowOption(CLI::App& app, std::optional<std::string>& window);

/// Refuses a run of `count` seeds from `first` that would need seeds past
/// 4294967295; `what` names the count's option ("--replicates 10").
void checkSeedRange(long long first, long long count, const std::string& what);

// ---- The chain's commands -------------------------------------------------------------

/// One command of a chain with the options given to it.
struct Command {
    std::string name;  ///< "compute", "merge", "extend" or "gap-match"
    std::optional<int> people, inputs, position, delta, step;
    std::optional<int> from, to, shift, times;
    std::optional<double> d;
    std::optional<std::string> window;  ///< "N" SNPs or "XcM"
    std::optional<std::string> diseaseChrom;  ///< compute under --genome
};

/// Whether `name` is a command of the main chain (compute and the
/// follow-ups), or a follow-up command only (what varnock detect takes).
bool isChainCommand(const std::string& name);
bool isFollowUpCommand(const std::string& name);

/// Declares the options of command `command.name` on `app`, into `command`.
void declareCommand(CLI::App& app, Command& command);

/// The usage lines of the follow-up commands, for help footers.
std::string followUpUsage();

/// Runs a follow-up command (merge, extend, gap-match) on the store, as the
/// menu command or the zoom dialog's OK does; the same for varnock and
/// varnock detect.
CommandRecord runFollowUp(const Command& command, AnalysisState& state, const RunOptions& options,
                          Observer& observer);

/// The result files the chain `commands` writes (a compute run's set, a
/// follow-up's text and BED), each once.
std::vector<std::string> resultFiles(const std::vector<Command>& commands);

/// Refuses (Error) what would stop a chain after its first command has
/// replaced results: a gap match's stretch outside the panel of `state`, or
/// a step below 1, with the settings each gap-match carries over from the
/// ones before it.
void checkFollowUps(const std::vector<Command>& commands, const AnalysisState& state);

// ---- Splitting and parsing ------------------------------------------------------------

/// The arguments of a subcommand cut into groups: its own options, wherever
/// they stand, and one group per command of a chain, in order.
struct ArgumentGroups {
    std::vector<std::string> global;
    std::vector<std::pair<std::string, std::vector<std::string>>> commands;
};

/// Cuts `args` into groups. A token naming a command (`commandApp` returns
/// its app; nullptr: not a command) starts that command's group, unless it is
/// the value of the option before it. An option goes to the current
/// command's group when that command declares it, else to the global group
/// when `global` declares it, else where it stands (so the parse that
/// refuses it names its place); the option's value, if it takes one, goes
/// with it.
ArgumentGroups splitArguments(const std::vector<std::string>& args, const CLI::App& global,
                              const std::function<const CLI::App*(const std::string&)>& commandApp);

/// Whether `app` declares option `token` (`--name` or `--name=value`), and
/// whether it takes the next argument as its value.
bool declares(const CLI::App& app, const std::string& token);
bool takesNextArgument(const CLI::App& app, const std::string& token);

/// Parses a subcommand's arguments: its own options (wherever they stand)
/// with `app`, then one Command per group of the chain commands in
/// `commandNames`, in order, into `commands`. `prefix` names the commands in
/// their messages ("varnock detect ... " before "gap-match"). Returns an exit
/// code (0 after --help or --version, 2 on a parse error), or -1 to go on.
int parseChain(CLI::App& app, const std::vector<std::string>& args, const std::vector<std::string>& commandNames,
               const std::string& prefix, std::vector<Command>& commands);

/// Says what is wrong with the command line and returns the exit status
/// (0 for --help and --version, 2 otherwise): unexpected arguments in the
/// order typed, under the program's name; anything else as CLI11 says it.
int reportParseError(CLI::App& app, const CLI::ParseError& e);
/// Parses one group of arguments with `app`; returns an exit code (0 after
/// --help or --version, 2 on a parse error), or -1 to go on.
int parseGroup(CLI::App& app, std::vector<std::string> group);

}  // namespace varnock

/*
 * Turns the raw arguments of a command chain into Command values and dispatches the follow-ups
 * among them. parseChain has splitArguments cut the arguments into a global group and one group
 * per command, then parses each with CLI11. declareCommand serves both the splitting and the
 * parsing, so the two agree on which options exist and take a value. checkFollowUps and
 * runFollowUp both lay gap-match values over the zoom settings through applyGapMatch, the first on
 * a copy before anything runs, the second on the state itself.
 */
#include "cli/options.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <string_view>

#include "pipeline/pipeline.h"
#include "state/errors.h"
#include "state/numbers.h"
#include "state/version.h"

namespace varnock {

// ---- Values -------------------------------------------------------------------------

CLI::Option* deltaOption(CLI::Option* option) { return decimal(option)->check(CLI::Range(0, 100)); }

CLI::Option* addWindowOption(CLI::App& app, std::optional<std::string>& window) {
    return app
        .add_option("--window", window,
                    "window of the first detection pass: N SNPs (10 to the SNP count) or XcM, converted to SNPs "
                    "by the panel's mean density; the merge joins gaps up to 3N, the extension steps are N/2 "
                    "and N/5 (default 500)")
        ->check(CLI::Validator(
            [](std::string& text) {
                // The suffix is matched by exact case. For "2.5cM" the last two characters are cut
                // off, and "2.5" must parse and lie above 0; text without the suffix is judged by
                // normalizeDecimal. The limits of 10 and the SNP count are not tested here, since
                // no panel is at hand while parsing.
                if (text.ends_with("cM")) {
                    double value = 0;
                    return parseReal(std::string_view(text).substr(0, text.size() - 2), value) && value > 0
                               ? std::string()
                               : "expected a positive number of cM before cM, got " + text;
                }
                return normalizeDecimal(text);
            },
            "N|XcM"));
}

void checkSeedRange(long long first, long long count, const std::string& what) {
    // The last seed used is first + count - 1, so 6 seeds from 4294967290 end exactly at
    // 4294967295 and pass, while 7 are refused. A count of 0 uses no seed and passes from any
    // start.
    if (count > 0 && first + count - 1 > 4294967295LL) {
        throw Error(what + " from seed " + std::to_string(first) +
                    " would need seeds past 4294967295 (expected a smaller --seed or fewer replicates)");
    }
}

// ---- The chain's commands -------------------------------------------------------------

bool isFollowUpCommand(const std::string& name) { return name == "merge" || name == "extend" || name == "gap-match"; }

bool isChainCommand(const std::string& name) { return name == "compute" || isFollowUpCommand(name); }

// The name must be set before the call, since it picks the options to declare. They are bound to
// the fields of `command` by reference, so that object must stay alive and in place until the app
// has parsed. An option not given leaves its optional empty, which later code reads as "keep the
// earlier setting". A name matching none of the tests gets the description of extend and no
// options of its own.
void declareCommand(CLI::App& app, Command& command) {
    const std::string& name = command.name;
    app.name("varnock " + name);
    app.set_version_flag("--version", std::string("varnock ") + versionString());
    if (name == "compute") {
        app.description("Run one simulated experiment (the \"parameter settings\" dialog's values)");
        decimal(app.add_option("--people", command.people,
                               "people No. (members of the pedigree; default and only value: the pedigree's size)"));
        decimal(app.add_option("--inputs", command.inputs,
                               "input individuals No. (the lines of children.ped; default and only value: their "
                               "number)"));
        decimal(app.add_option("--position", command.position, "diseased position, a SNP index (default 100000)"));
        deltaOption(app.add_option("--delta", command.delta, "tolerance in percent of a window, 0 to 100 (default 10)"));
        decimal(app.add_option("--step", command.step, "kept like the dialog's step field; not used (default 500)"));
        addWindowOption(app, command.window);
        app.add_option("--disease-chrom", command.diseaseChrom,
                       "with --genome: the chromosome the disease allele is on (default: drawn, with the disease "
                       "SNP uniform over the scanned markers; one the scan leaves out makes a family of the null)");
    } else if (name == "gap-match") {
        app.description("Search a stretch with a finer window, as the zoom dialog's OK does");
        decimal(app.add_option("--from", command.from, "first SNP index of the stretch"))->required();
        decimal(app.add_option("--to", command.to, "end SNP index of the stretch (exclusive)"))->required();
        decimal(app.add_option("--step", command.step, "detection window (default 125)"));
        // "nan" and "inf" read as numbers, but a tolerance of NaN silently
        // matches nothing.
        app.add_option("--d", command.d, "tolerance in percent of a window (default 7.0)")
            ->check(CLI::Validator(
                [](std::string& text) {
                    double value = 0;
                    return parseReal(text, value) ? std::string() : "expected a finite number, got " + text;
                },
                "FINITE"));
        decimal(app.add_option("--shift", command.shift, "shift unit of the start per pass (default 10)"));
        decimal(app.add_option("--times", command.times, "number of passes (default 1)"));
    } else if (name == "merge") {
        app.description("Join segments at most " + std::to_string(kMergeCommandGap) + " SNPs apart");
    } else {
        app.description("Grow every segment into the " + std::to_string(kExtendFlank) + " SNPs on each side");
    }
}

std::string followUpUsage() {
    return "  merge       join segments at most " + std::to_string(kMergeCommandGap) +
           " SNPs apart (\"merge close segments\")\n"
           "  extend      grow segments into " +
           std::to_string(kExtendFlank) +
           "-SNP flanks (\"extend2000\")\n"
           "  gap-match --from N --to N [--step N] [--d X] [--shift N] [--times N]\n"
           "      search [from, to) with a finer window (the zoom dialog's gap match)\n";
}

namespace {

/// A gap-match's values onto the settings the earlier ones left.
void applyGapMatch(const Command& command, ZoomParameters& zoom) {
    // Both ends are dereferenced without a test: --from and --to are required when parsing, and
    // runFollowUp checks them again. The other values are replaced only if given, so after a
    // gap-match with --step 50, one without --step also searches with 50.
    zoom.segmentStart = *command.from;
    zoom.segmentEnd = *command.to;
    if (command.step) zoom.step = *command.step;
    if (command.d) zoom.d = *command.d;
    if (command.shift) zoom.shiftUnit = *command.shift;
    if (command.times) zoom.times = *command.times;
}

}  // namespace

CommandRecord runFollowUp(const Command& command, AnalysisState& state, const RunOptions& options,
                          Observer& observer) {
    if (command.name == "merge") return mergeCloseSegments(state, options, observer);
    if (command.name == "extend") return extendSegments2000(state, options, observer);
    VARNOCK_CHECK(command.name == "gap-match" && command.from && command.to);
    // Written into the state and not a copy, so that the next gap-match of the chain starts from
    // these values.
    applyGapMatch(command, state.zoomParameters);
    return gapMatch(state, options, observer);
}

std::vector<std::string> resultFiles(const std::vector<Command>& commands) {
    std::vector<std::string> names;
    auto add = [&](std::initializer_list<const char*> files) {
        for (const char* name : files) {
            // A name is added only on its first appearance, so a chain with two merges lists the
            // merge files once and the order follows the commands.
            if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
        }
    };
    for (const Command& command : commands) {
        if (command.name == "compute") {
            add({kMeiosisFile, kGenotypeFile, kDiseaseHaplotypeFile, kResultFile, kResultBedFile,
                 kDiseasedRegionBedFile});
        } else if (command.name == "merge") {
            add({kMergeResultFile, kMergeBedFile});
        } else if (command.name == "extend") {
            add({kExtendResultFile, kExtendBedFile});
        } else if (command.name == "gap-match") {
            add({kGapResultFile, kGapBedFile});
        }
    }
    return names;
}

void checkFollowUps(const std::vector<Command>& commands, const AnalysisState& state) {
    // A copy, so checking leaves the state's own settings alone; it is updated from one gap-match
    // to the next just as the run will update the real ones.
    ZoomParameters zoom = state.zoomParameters;
    for (const Command& command : commands) {
        if (command.name != "gap-match") continue;
        applyGapMatch(command, zoom);
        // Tested after the values are applied, so a step inherited from an earlier gap-match or
        // from the state is checked as well as a typed one.
        if (zoom.step < 1) {
            throw Error("gap-match --step " + std::to_string(zoom.step) +
                        ": the detection window must be at least 1 SNP (expected --step 1 or more)");
        }
        checkStretch(state, zoom);
    }
}

// ---- Splitting and parsing ------------------------------------------------------------

namespace {

/// The option `token` names, without an attached "=value"; empty for a
/// token that is not an option.
std::string optionName(const std::string& token) {
    // "--delta=5" yields "--delta". A lone "-" and "--" are not options, but "-5" counts as one by
    // its leading dash; it is read as a value only when the option before it claims it.
    if (token.size() < 2 || token[0] != '-' || token == "--") return {};
    return token.substr(0, token.find('='));
}

const CLI::Option* findOption(const CLI::App& app, const std::string& token) {
    const std::string name = optionName(token);
    if (name.empty()) return nullptr;
    return app.get_option_no_throw(name);
}

}  // namespace

// Since help counts as declared by every app, a --help typed after a command name stays in that
// command's group and shows that command's help, not the global one.
bool declares(const CLI::App& app, const std::string& token) {
    const std::string name = optionName(token);
    if (name == "--help" || name == "-h") return true;  // every app has it
    return findOption(app, token) != nullptr;
}

bool takesNextArgument(const CLI::App& app, const std::string& token) {
    // With an attached value, as in "--step=50", the next argument is a token of its own. Flags
    // expect a minimum of 0 items and so claim nothing either.
    if (token.find('=') != std::string::npos) return false;
    const CLI::Option* option = findOption(app, token);
    return option != nullptr && option->get_items_expected_min() > 0;
}

ArgumentGroups splitArguments(const std::vector<std::string>& args, const CLI::App& global,
                              const std::function<const CLI::App*(const std::string&)>& commandApp) {
    ArgumentGroups groups;
    const CLI::App* current = nullptr;  // the app of the command whose group is open
    // Looked up anew on each call, because adding a command can reallocate the vector and would
    // leave a stored reference dangling.
    auto here = [&]() -> std::vector<std::string>& {
        return groups.commands.empty() ? groups.global : groups.commands.back().second;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& token = args[i];
        // Only tokens no option has claimed get here, as values are consumed together with their
        // option below. So in "compute --window merge" the word merge is the window's value and
        // starts no command.
        if (optionName(token).empty()) {
            if (const CLI::App* app = commandApp(token)) {
                groups.commands.emplace_back(token, std::vector<std::string>{});
                current = app;
            } else {
                here().push_back(token);
            }
            continue;
        }
        // No owner means that neither app knows the option: it stays where it was typed, and the
        // token after it is examined on its own.
        const CLI::App* owner = nullptr;
        std::vector<std::string>* target = &here();
        // The open command is asked before the global app, so an option that both declare belongs
        // to the command when typed after its name.
        if (current != nullptr && declares(*current, token)) {
            owner = current;
        } else if (findOption(global, token) != nullptr) {
            owner = &global;
            target = &groups.global;
        }
        target->push_back(token);
        // Moves the value along with its option, into the same group, and skips it in the loop. An
        // option standing last gets no value here, which leaves the missing value for the parser
        // to report.
        if (owner != nullptr && takesNextArgument(*owner, token) && i + 1 < args.size()) target->push_back(args[++i]);
    }
    return groups;
}

int parseChain(CLI::App& app, const std::vector<std::string>& args, const std::vector<std::string>& commandNames,
               const std::string& prefix, std::vector<Command>& commands) {
    // One shape per command name, to ask which options it takes.
    std::map<std::string, std::pair<Command, std::unique_ptr<CLI::App>>> shapes;
    for (const std::string& name : commandNames) {
        // The app keeps references to the Command beside it. Map entries do not move when others
        // are inserted, so those references hold while the remaining shapes are added.
        auto& [command, commandApp] = shapes[name];
        command.name = name;
        commandApp = std::make_unique<CLI::App>();
        declareCommand(*commandApp, command);
    }
    const ArgumentGroups groups = splitArguments(args, app, [&](const std::string& token) -> const CLI::App* {
        const auto it = shapes.find(token);
        return it == shapes.end() ? nullptr : it->second.second.get();
    });
    // The global group is parsed first, so its --help or its error ends the call before any
    // command's group is looked at. Code 0 must end it too, hence the test for >= 0.
    if (int code = parseGroup(app, groups.global); code >= 0) return code;
    for (const auto& [name, group] : groups.commands) {
        // A new Command and app for each group, so that a command given twice does not inherit
        // options from its first use.
        Command command;
        command.name = name;
        CLI::App commandApp;
        declareCommand(commandApp, command);
        // Replaces the name declareCommand set, so that messages carry the caller's prefix; it has
        // to come before the parse that may print it.
        commandApp.name(prefix + name);
        if (int code = parseGroup(commandApp, group); code >= 0) return code;
        // Refused before any command runs, so a stretch that holds no SNP
        // (reversed, or empty) costs no earlier command's files and leaves
        // the last find's as they were: searching it would find nothing yet
        // still empty gap_result.*.
        if (command.from && command.to && *command.from >= *command.to) {
            std::cerr << prefix << name << ": error: --from " << *command.from
                      << (*command.from > *command.to ? " lies past --to " : " equals --to ") << *command.to
                      << ", so the stretch holds no SNP (expected --from below --to); nothing was run\n";
            return 2;
        }
        // Moved only now that parsing is over, because commandApp still refers to the local
        // object. If a later group fails, the commands added before it remain in the vector, so
        // callers must go by the return code.
        commands.push_back(std::move(command));
    }
    return -1;
}

int reportParseError(CLI::App& app, const CLI::ParseError& e) {
    if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
        // CLI11's own message lists them as it met them in the reversed
        // arguments; remaining() has them in the order typed.
        const std::vector<std::string> extras = app.remaining();
        std::string list;
        for (const std::string& extra : extras) list += (list.empty() ? "" : " ") + extra;
        std::cerr << app.get_name() << ": error: unexpected argument" << (extras.size() == 1 ? "" : "s") << ": "
                  << list << "\nRun '" << app.get_name() << " --help' for usage.\n";
        return 2;
    }
    // CLI11 prints the help, version or error text itself and returns 0 for the first two; its
    // various error codes are all reduced to 2.
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;
}

// The group is taken by value because it is reversed in place, which must not disturb the caller's
// copy.
int parseGroup(CLI::App& app, std::vector<std::string> group) {
    std::reverse(group.begin(), group.end());  // CLI11 takes the arguments reversed
    try {
        app.parse(group);
    } catch (const CLI::ParseError& e) {
        return reportParseError(app, e);
    }
    return -1;
}

}  // namespace varnock

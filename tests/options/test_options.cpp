// The options both programs take, declared once in options/: together on one
// parser (as the main command declares them) every name is unique and every
// option explains itself; a value outside its declared range is refused with
// the declared message; and the rules between options hold.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "options/meiosis_options.h"
#include "options/model_options.h"
#include "options/shared_options.h"
#include "state/errors.h"

namespace varnock {
namespace {

constexpr unsigned kEverySharedOption = kThreadsOption | kQuietOption | kSeedOption | kSummaryOption | kPlotOption |
                                        kOutOption | kPedigreeOption | kCarrierOption | kFounderPoolOption;

/// Every option of options/ on one parser, with the values they fill.
struct Parser {
    Parser() {
        addSharedOptions(app, shared, kEverySharedOption);
        addMeiosisOptions(app, meiosis);
        addDiseaseModelOptions(app, model);
        addDetectorOptions(app, detector);
    }
    /// "" when `args` parse, else CLI11's message.
    std::string parse(std::vector<std::string> args) {
        args.insert(args.begin(), "varnock");
        std::vector<const char*> argv;
        for (const auto& a : args) argv.push_back(a.c_str());
        try {
            app.parse(static_cast<int>(argv.size()), argv.data());
        } catch (const CLI::ParseError& e) {
            return e.what();
        }
        return "";
    }
    CLI::App app{"test"};
    SharedOptions shared;
    MeiosisOptions meiosis;
    DiseaseModel model;
    DetectorOptions detector;
};

TEST(OptionDeclarations, EveryOptionHasOneNameOfItsOwnAndHelpText) {
    Parser parser;  // CLI11 throws at a second declaration of a name
    std::set<std::string> names;
    for (const CLI::Option* option : parser.app.get_options()) {
        SCOPED_TRACE(option->get_name());
        ASSERT_FALSE(option->get_lnames().empty()) << "every option has a long name";
        for (const std::string& name : option->get_lnames()) EXPECT_TRUE(names.insert(name).second) << name;
        // Enough words to say what the option does, not just restate its name.
        EXPECT_GE(option->get_description().size(), 20u);
    }
}

TEST(OptionValues, OutsideTheDeclaredRangeIsRefusedWithTheDeclaredMessage) {
    const struct {
        std::vector<std::string> args;
        const char* message;  // "" when the value is accepted
    } cases[] = {
        {{"--detector", "both"}, "--detector: expected window or shared, got both"},
        {{"--detect-error-rate", "0.5"}, "--detect-error-rate: expected a rate above 0 and below 0.5"},
        {{"--detect-error-rate", "0"}, "--detect-error-rate: expected a rate above 0 and below 0.5"},
        {{"--detect-error-rate", "0.4999"}, ""},
        {{"--meiosis", "poisson"}, "--meiosis: poisson not in {map,interval}"},
        {{"--interference", "1001"}, "--interference: Value 1001 not in range 0 to 1000"},
        {{"--interference", "0"}, ""},
        {{"--error-rate", "1.01"}, "--error-rate: expected a probability from 0 to 1, got 1.01"},
        {{"--missing-rate", "inf"}, "--missing-rate: expected a probability from 0 to 1, got inf"},
        {{"--penetrance", "0", "--phenocopy", "1"}, ""},
        {{"--seed", "4294967296"}, "--seed: Value 4294967296 not in range 0 to 4294967295"},
        {{"--seed", "4294967295"}, ""},
        {{"--threads", "1024"}, ""},
        {{"--founder-pool", "0"}, "--founder-pool: Value 0 not in range 1 to 1000000000"},
        {{"--max-missing-affected", "+2"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        Parser parser;
        const std::string error = parser.parse(c.args);
        if (*c.message == '\0') {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
        }
    }
    // Integers are read as decimal: "010" is ten, not CLI11's octal eight.
    Parser parser;
    ASSERT_EQ(parser.parse({"--seed", "010", "--interference", "010", "--max-missing-affected", "02"}), "");
    EXPECT_EQ(parser.shared.seed, 10);
    EXPECT_EQ(parser.meiosis.interference, 10);
    EXPECT_EQ(parser.model.maxMissingAffected, 2);
}

TEST(OptionRules, CombinationsThatCannotServeAreRefusedWithTheirReason) {
    const struct {
        std::vector<std::string> args;
        const char* message;  // "" when the combination is accepted
    } cases[] = {
        {{"--meiosis", "interval", "--interference", "3"}, "--interference 3 goes with --meiosis map"},
        // The interval model's own interference, typed, is no contradiction.
        {{"--meiosis", "interval", "--interference", "4"}, ""},
        {{"--interference", "0"}, ""},
        {{"--error-rate", "0.6", "--missing-rate", "0.5"}, "add up to more than 1"},
        {{"--error-rate", "0.5", "--missing-rate", "0.5"}, ""},
        {{"--detect-error-rate", "0.01"}, "--detect-error-rate is the shared detector's"},
        {{"--detect-error-rate", "0.01", "--detector", "window"}, "--detect-error-rate is the shared detector's"},
        {{"--detect-error-rate", "0.01", "--detector", "shared"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        Parser parser;
        ASSERT_EQ(parser.parse(c.args), "");
        std::string error;
        try {
            const MeiosisSettings settings = meiosisSettings(parser.meiosis);
            EXPECT_EQ(settings.interference, parser.meiosis.interference);
            checkDetectorOptions(parser.detector);
        } catch (const Error& e) {
            error = e.what();
        }
        if (*c.message == '\0') {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
        }
    }
}

TEST(OptionRules, ADetectorTypedIsKeptElseTheRunsDefault) {
    for (const Detector byDefault : {Detector::Window, Detector::Shared}) {
        Parser untyped;
        ASSERT_EQ(untyped.parse({}), "");
        EXPECT_EQ(withDefaultDetector(untyped.detector, byDefault).detector, byDefault);
        Parser typed;
        ASSERT_EQ(typed.parse({"--detector", "window"}), "");
        EXPECT_EQ(withDefaultDetector(typed.detector, byDefault).detector, Detector::Window);
    }
}

}  // namespace
}  // namespace varnock

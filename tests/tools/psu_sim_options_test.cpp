/*
 * Runs parseOptions over a table of command lines and checks each run against one expected string.
 * Landed() builds that string: the option fields as name=value when the outcome is Run, otherwise
 * the text written to standard error. Accepted and refused command lines therefore share a single
 * table and a single comparison.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/psu-sim/options.h"

namespace {

struct OptionCase {
    std::vector<std::string> args;
    std::string landed;  // where the values went, as Landed() shows them; or standard error
};

// Taken by value because the list is changed here and the parser gets writable pointers into its
// strings.
std::string Landed(std::vector<std::string> args)
{
    // Goes in before any pointer is taken: inserting later would move the strings and leave argv
    // dangling.
    args.insert(args.begin(), "psu-sim");
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    // The capture has to be ended on every path, so it is fetched before the outcome is looked at;
    // GoogleTest allows only one at a time.
    testing::internal::CaptureStderr();
    const Parsed parsed = parseOptions(static_cast<int>(argv.size()), argv.data());
    const std::string said = testing::internal::GetCapturedStderr();
    if (parsed.outcome != Parsed::Run)
        return said;
    const Options &o = parsed.options;
    // An unset number shows as "-", which keeps it apart from a given 0; an unset text shows as
    // nothing.
    return "seed=" + (o.seed ? std::to_string(*o.seed) : "-") +
           " hangup=" + (o.hangupAfter ? std::to_string(*o.hangupAfter) : "-") + " link=" + o.link + " log=" + o.log +
           " answers=" + o.answers;
}

// Below this line the name Options means the fixture in this namespace, so Landed(), which needs
// the parser's struct, stays above it.
class Options : public testing::TestWithParam<OptionCase> {};

// Each value in its own member, followed by another option, and none elsewhere.
TEST_P(Options, EachValueLandsInItsOwnPlace)
{
    EXPECT_EQ(Landed(GetParam().args), GetParam().landed);
}

const char kTry[] = "Try 'psu-sim --help' for more information.\n";

INSTANTIATE_TEST_SUITE_P(Table, Options, testing::Values(
    OptionCase{{"--log", "in.log", "--answers", "out.txt"}, "seed=- hangup=- link= log=in.log answers=out.txt"},
    OptionCase{{"--answers", "out.txt", "--link", "/tmp/psu"}, "seed=- hangup=- link=/tmp/psu log= answers=out.txt"},
    OptionCase{{"--seed", "3", "--hangup-after", "5", "--log", "in.log"}, "seed=3 hangup=5 link= log=in.log answers="},
    OptionCase{{"--hangup-after", "5", "--seed", "3"}, "seed=3 hangup=5 link= log= answers="},
    OptionCase{{"--something", "value", "--log", "in.log"}, std::string("psu-sim: unknown option '--something'\n") + kTry},
    OptionCase{{"--log", "in.log", "--something", "value"}, std::string("psu-sim: unknown option '--something'\n") + kTry},
    OptionCase{{"value"}, std::string("psu-sim: unexpected argument 'value'\n") + kTry},
    OptionCase{{"--seed", "x", "--log", "in.log"},
               std::string("psu-sim: --seed 'x': not a whole number from 0 to 4294967295\n") + kTry}));

}  // namespace

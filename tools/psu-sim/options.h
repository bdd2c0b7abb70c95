#pragma once

#include <optional>
#include <string>

enum class Mode { Normal, Silent, NoMarker, Late, Split, Nul, Long, Garbage };

struct Options {
    double voltage = 12.0;     // set point, volts
    double load = 23.5;        // load resistance, ohms
    std::optional<unsigned> seed;
    Mode mode = Mode::Normal;
    std::size_t length = 200;  // length of an answer in the long mode
    std::optional<unsigned> hangupAfter;
    std::string link;
    std::string log;
    std::string answers;
};

extern const char kUsage[];

// Reads the command line; on a mistake writes why to standard error and returns nothing.
// --help prints the usage and returns nothing as well, with showedHelp set.
std::optional<Options> parseOptions(int argc, char **argv, bool &showedHelp);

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

struct Parsed {
    enum Outcome {
        Run,         // with the options
        Done,        // --help or --version was printed
        OutputLost,  // --help or --version could not be written, said on standard error
        UsageError,  // said on standard error, with what is allowed
    } outcome = Run;
    Options options;
};

// Reads the command line; --help and --version print their text on standard output.
Parsed parseOptions(int argc, char **argv);

/*
 * Turns the command line into a Parsed result that main switches on, and holds the help text. The
 * parsing loop looks each argument up in a table that pairs an option's name with a reader
 * function. The reader checks the value text and stores it in Options, or hands back a phrase
 * saying what is allowed. That phrase is joined to the option and its value, printed on standard
 * error, and ends the parse. Values are only checked as text here; files, links and the terminal
 * are opened later by main.
 */
#include "tools/psu-sim/options.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string_view>
#include <utility>

// Printed exactly as written. The defaults and the length default quoted here are typed by hand,
// so a change to the initialisers in Options or to the mode table needs the same change in this
// text.
const char kUsage[] = R"(usage: psu-sim [OPTION]...
A bench power supply on a pseudo-terminal. The first line written to standard output is the
path of the serial end (e.g. /dev/pts/4); open that like any serial port.

It answers "u?\r" with the output voltage, e.g. "U12.03_V\r", and "i?\r" with the output
current, e.g. "I0.512_A\r"; a query is recognised by how the bytes before a carriage return
end, so the greeting "Hello..." (which has no carriage return) and any other text is ignored.
The voltage lies within 0.02 V of the set point, the current follows the load with a little
noise of its own. A client may close and open the serial end again as often as it likes.

  --voltage V        set point in volts (default 12)
  --load OHMS        load resistance in ohms; current = voltage / load (default 23.5)
  --seed N           seed of the noise, for answers that repeat from run to run
                     (default: a different one each run)
  --mode MODE        how the supply answers:
       normal        at once, as above
       silent        never
       no-marker     without the marker letter: "12.03_V\r", "0.512_A\r"
       late          150 ms after the query, after a 100 ms wait on the other side is over
       split         in four writes 10 ms apart, all within about 50 ms
       nul           with a NUL byte inside the number: "U12" NUL ".03_V\r", so a reader
                     that stops at the NUL sees 12 (a number without a decimal point,
                     such as nan, gets it before the '_')
       long          the answer padded with '=' to --length bytes (carriage return last)
       garbage       16 to 48 bytes from 0x80-0xFF, no answer
  --length N         length of an answer in the long mode (default 200)
  --hangup-after N   answer N queries; when the next one arrives, close the pseudo-terminal
                     without answering (as if the cable were pulled) and exit 0
  --link PATH        also make PATH a symbolic link to the serial end (replaced if it exists,
                     removed at exit), so a restarted simulator comes back under one name
  --log FILE         append every byte received, raw, to FILE
  --answers FILE     append every answer sent to FILE, one per line, escaped: bytes 0x20-0x7E
                     as they are except '\' which is "\\", CR as "\r", LF as "\n", any other
                     byte as "\xHH" (two lower-case hex digits)
  --version          show the version
  --help             show this text

SIGTERM and SIGINT end it cleanly (exit status 0). Exit status 1: the pseudo-terminal, the
link or a file of --log or --answers could not be made or opened; 2: a usage error.
)";

namespace {

// The modes in the order the help lists them.
const std::pair<const char *, Mode> kModes[] = {
    {"normal", Mode::Normal}, {"silent", Mode::Silent}, {"no-marker", Mode::NoMarker},
    {"late", Mode::Late},     {"split", Mode::Split},   {"nul", Mode::Nul},
    {"long", Mode::Long},     {"garbage", Mode::Garbage},
};

// The longest answer of the long mode: far beyond any reader's buffer, and no strain on memory.
constexpr unsigned long kLongestAnswer = 1'000'000;

// Accepts whatever strtod does, so "nan", "inf", exponents and leading blanks pass. The value is
// overwritten even when the text is refused.
bool readNumber(const char *text, double &value)
{
    char *end = nullptr;
    value = std::strtod(text, &end);
    // An empty text leaves end at the start and is refused; "12V" stops at the V and is refused
    // too.
    return end != text && *end == '\0';
}

// Decimal digits only, within [least, most].
bool readWhole(std::string_view text, unsigned long least, unsigned long most, unsigned long &value)
{
    // Unlike strtoul, from_chars takes no leading blanks or plus sign, and no minus for an
    // unsigned type, so "-1" fails instead of wrapping round. A number too big for the type comes
    // back as an error.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size() && value >= least &&
           value <= most;
}

// Joins the table's names for the refusal of --mode: commas between them and " or " before the
// last, giving "normal, silent, ... long or garbage".
std::string modeNames()
{
    std::string names;
    const std::size_t count = std::size(kModes);
    for (std::size_t i = 0; i < count; ++i)
        names += std::string(i == 0 ? "" : i + 1 == count ? " or " : ", ") + kModes[i].first;
    return names;
}

std::string wholeRange(unsigned long least, unsigned long most)
{
    return "not a whole number from " + std::to_string(least) + " to " + std::to_string(most);
}

// Each option's reader takes its value into the options; what is allowed when it refuses it.
using Refusal = std::optional<std::string>;
// Keeps the narrowing cast in takeUnsigned from losing digits where unsigned long is wider than
// unsigned.
constexpr unsigned long kMostUnsigned = std::numeric_limits<unsigned>::max();

Refusal takeVoltage(Options &options, const char *value)
{
    if (!readNumber(value, options.voltage))
        return "not a number of volts, such as 12 or 5.5";
    return std::nullopt;
}

Refusal takeLoad(Options &options, const char *value)
{
    double number = 0;
    // Written as a negated comparison so that nan, which compares false with everything, is
    // refused along with zero and negative numbers.
    if (!readNumber(value, number) || !(number > 0))
        return "not a resistance above 0 ohms, such as 23.5";
    options.load = number;
    return std::nullopt;
}

// The member pointer is a template argument, so each option gets a plain function that fits the
// table's reference type. Zero is a real value, distinct from an absent option: "--hangup-after 0"
// hangs up on the first query.
template <std::optional<unsigned> Options::*member>
Refusal takeUnsigned(Options &options, const char *value)
{
    unsigned long count = 0;
    if (!readWhole(value, 0, kMostUnsigned, count))
        return wholeRange(0, kMostUnsigned);
    options.*member = static_cast<unsigned>(count);
    return std::nullopt;
}

Refusal takeMode(Options &options, const char *value)
{
    // The string_view makes this compare characters; two plain char pointers would compare
    // addresses.
    const auto mode = std::find_if(std::begin(kModes), std::end(kModes),
                                   [&](const auto &known) { return std::string_view(known.first) == value; });
    if (mode == std::end(kModes))
        return "not a mode: " + modeNames();
    options.mode = mode->second;
    return std::nullopt;
}

Refusal takeLength(Options &options, const char *value)
{
    unsigned long count = 0;
    if (!readWhole(value, 1, kLongestAnswer, count))
        return wholeRange(1, kLongestAnswer);
    options.length = count;
    return std::nullopt;
}

// Takes any text, even an empty one, which main then treats as if the option had not been given.
template <std::string Options::*member>
Refusal takePath(Options &options, const char *value)
{
    options.*member = value;
    return std::nullopt;
}

// Every option but --help and --version takes a value. Its reader is a reference, so that an
// entry without one does not build.
struct ValueOption {
    std::string_view name;
    Refusal (&take)(Options &options, const char *value);
};

// Order does not matter, since lookup compares whole names. A new option needs an entry here and a
// paragraph in the help text.
constexpr ValueOption kValueOptions[] = {
    {"--voltage", takeVoltage},
    {"--load", takeLoad},
    {"--seed", takeUnsigned<&Options::seed>},
    {"--mode", takeMode},
    {"--length", takeLength},
    {"--hangup-after", takeUnsigned<&Options::hangupAfter>},
    {"--link", takePath<&Options::link>},
    {"--log", takePath<&Options::log>},
    {"--answers", takePath<&Options::answers>},
};

// Matches the exact name only, so "--volt" and "--voltage=5" are both unknown. The pointer refers
// to the static table and stays valid.
const ValueOption *find(std::string_view name)
{
    for (const ValueOption &option : kValueOptions)
        if (option.name == name)
            return &option;
    return nullptr;
}

// In the form of the GNU tools: the reason, then where to look.
void usageError(const std::string &reason)
{
    std::fprintf(stderr, "psu-sim: %s\nTry 'psu-sim --help' for more information.\n", reason.c_str());
}

} // namespace

// Works from left to right and stops at the first refusal, --help or --version, so "--bogus
// --help" is a usage error while "--help --bogus" prints the help. A repeated option keeps its
// last value.
Parsed parseOptions(int argc, char **argv)
{
    Parsed parsed;
    const auto refuse = [&](const std::string &reason) {
        usageError(reason);
        parsed.outcome = Parsed::UsageError;
        return parsed;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--help" || name == "--version") {
            std::fputs(name == "--help" ? kUsage : "psu-sim " MELTRION_VERSION "\n", stdout);
            parsed.outcome = Parsed::Done;
            // Output to a file or pipe may sit in the buffer until now, so the flush is what
            // brings out a failed write, such as a full disk, while the exit status can still
            // report it.
            if (std::fflush(stdout) != 0) {
                std::fprintf(stderr, "psu-sim: unable to write to standard output: %s\n", std::strerror(errno));
                parsed.outcome = Parsed::OutputLost;
            }
            return parsed;
        }
        const ValueOption *option = find(name);
        if (!option)
            return refuse(name.starts_with("-") ? "unknown option '" + name + "'" : "unexpected argument '" + name + "'");
        // Only a missing argument counts as no value. The next one is taken whatever it looks
        // like, so "--voltage -5" works and "--log --help" names a file "--help".
        if (i + 1 >= argc)
            return refuse(name + " needs a value");
        const char *value = argv[++i];
        if (const auto refused = option->take(parsed.options, value))
            return refuse(name + " '" + value + "': " + *refused);
    }
    // The outcome still has its initial value, Run; with no arguments the options are all
    // defaults.
    return parsed;
}

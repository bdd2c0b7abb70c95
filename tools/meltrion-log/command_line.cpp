/*
 * Turns the program's arguments into LoggerOptions, or into a request for help or the version, or
 * the text of a usage error. parseCommandLine first scans for help and version, then hands the
 * arguments to parseOptions, which finds each option in a table and lets that entry set a flag or
 * read a value. Value readers and checks report a fault by throwing EUsage, and parseCommandLine
 * turns that into CommandLine::error. Rules between options are checked only after the last
 * argument, so the options may come in any order.
 */
#include "tools/meltrion-log/command_line.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <stdexcept>

#include "tools/meltrion-log/interval.h"

// The parser does not read this text. The defaults named here (1s, 100000 messages) repeat the
// initial values in LoggerOptions and have to be changed together with them.
const char kLoggerUsage[] =
    "usage: meltrion-log [OPTION]... PORT\n"
    "  Polls the supply on PORT (ttyUSB0, /dev/pts/3 ...) once per interval and prints\n"
    "  time,series,x,y for every reading; errors go to standard error, behind the time.\n"
    "  --interval DURATION         a number and a unit, ms, s, min or h: 1s (default), 250ms,\n"
    "                              1.5s, 10min, 2h ...; from 250ms to 24h\n"
    "  --ticks N                   stop after N ticks (default: until SIGINT or SIGTERM)\n"
    "  --csv FILE                  append the CSV to FILE instead, whole lines on the disc\n"
    "  --mqtt URL                  also publish every reading to an MQTT broker:\n"
    "                              mqtt://[user@]host[:port][/topic/prefix], mqtts:// for TLS;\n"
    "                              default prefix meltrion/<hostname>/<port name>\n"
    "  --mqtt-password-file FILE   the broker password (else MELTRION_MQTT_PASSWORD)\n"
    "  --mqtt-cafile FILE          CA certificate for mqtts:// (default: the system's)\n"
    "  --mqtt-queue N              messages held while the broker is away (default 100000)\n"
    "  --mqtt-rate N               messages per second at most, as when the queue goes out\n"
    "                              after an outage (default 100)\n"
    "  --quiet                     no CSV on standard output\n"
    "  --version                   print the version\n"
    "  --help                      print this text\n"
    "  Exit status: 0 done, 1 runtime error, 2 usage error.\n";

namespace {

// A type of its own, so that parseCommandLine catches usage errors alone and lets other
// exceptions, such as a failed allocation, pass.
class EUsage : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

std::string intervalFaultText(IntervalFault fault)
{
    switch (fault) {
    case IntervalFault::TooShort:
        return "shorter than " + durationText(kShortestInterval);
    case IntervalFault::TooLong:
        return "longer than " + durationText(kLongestInterval);
    case IntervalFault::NotADuration:
    case IntervalFault::None:
        // None ends here too, so that every value gives a text; readInterval asks only when there
        // is no length.
        break;
    }
    return std::string("not a duration: a number and a unit, ") + kIntervalUnits + " (1s, 250ms, 1.5s, 10min ...)";
}

std::string countFaultText(CountFault fault)
{
    switch (fault) {
    case CountFault::BelowOne:
        return "less than 1";
    case CountFault::TooLarge:
        return "larger than " + std::to_string(std::numeric_limits<long long>::max());
    case CountFault::NotANumber:
    case CountFault::None:
        break;
    }
    return "not a whole number";
}

std::string quoted(std::string_view name, std::string_view value)
{
    return std::string(name) + " '" + std::string(value) + "'";
}

void readInterval(LoggerOptions &options, std::string_view name, std::string_view value)
{
    const ParsedInterval interval = parseInterval(value);
    if (!interval.length)
        throw EUsage(quoted(name, value) + ": " + intervalFaultText(interval.fault));
    options.interval = *interval.length;
}

long long countOf(std::string_view name, std::string_view value)
{
    const auto count = parseCount(value);
    // parseCount says only yes or no, so a refused text is examined once more for the reason: "0"
    // gives "less than 1", "5x" gives "not a whole number".
    if (!count)
        throw EUsage(quoted(name, value) + ": " + countFaultText(countFault(value)));
    return *count;
}

void readTicks(LoggerOptions &options, std::string_view name, std::string_view value)
{
    // countOf refuses 0, so the 0 that means no limit can come only from the default, never from
    // "--ticks 0".
    options.ticks = countOf(name, value);
}

void readMqttQueue(LoggerOptions &options, std::string_view name, std::string_view value)
{
    // The count is at least 1 here, so the cast to an unsigned type never meets a negative number.
    options.mqttQueue = static_cast<std::size_t>(countOf(name, value));
}

void readMqttRate(LoggerOptions &options, std::string_view name, std::string_view value)
{
    // The limit is applied before the cast: 5000000000 would not fit an int, but is lowered to
    // kMostMqttRate first. Too high a rate is therefore no error.
    options.mqttRate = static_cast<int>(std::min<long long>(countOf(name, value), kMostMqttRate));
}

void readMqttUrl(LoggerOptions &options, std::string_view name, std::string_view value)
{
    try {
        options.mqtt = parseMqttUrl(value);
    } catch (const EMqttUrl &e) {
        // Rethrown as EUsage because parseCommandLine catches nothing else; an EMqttUrl would
        // leave it as an exception.
        throw EUsage(quoted(name, shownMqttUrl(value)) + ": " + e.what());
    }
}

// One reader for all options that take a file name. The member is a template argument, so each
// instance is a plain function with the signature the option table needs.
template <std::string LoggerOptions::*file>
void readFileName(LoggerOptions &options, std::string_view name, std::string_view value)
{
    // An empty member means that the option was not given. Without this check "--csv=" would
    // quietly send the CSV to standard output.
    if (value.empty())
        throw EUsage(std::string(name) + ": empty file name");
    options.*file = value;
}

using ReadValue = void (&)(LoggerOptions &options, std::string_view name, std::string_view value);

// Each option with what it does: a flag sets its member, any other reads its value. An entry
// is built as the one or the other, so that none does both or neither.
struct Option {
    constexpr Option(std::string_view name, bool LoggerOptions::*flag) : name(name), flag(flag) {}
    // Takes a reference, so an entry cannot be built with a null reader. flag stays null, and by
    // that parseOptions knows that the option needs a value.
    constexpr Option(std::string_view name, ReadValue read) : name(name), read(&read) {}

    std::string_view name;
    bool LoggerOptions::*flag = nullptr;
    void (*read)(LoggerOptions &options, std::string_view name, std::string_view value) = nullptr;
};

// --help, -h and --version are not listed, because parseCommandLine deals with them before this
// table is used. A new option needs an entry here and its lines in kLoggerUsage.
constexpr Option kKnownOptions[] = {
    {"--interval", readInterval},
    {"--ticks", readTicks},
    {"--mqtt", readMqttUrl},
    {"--mqtt-password-file", readFileName<&LoggerOptions::mqttPasswordFile>},
    {"--mqtt-cafile", readFileName<&LoggerOptions::mqttCaFile>},
    {"--mqtt-queue", readMqttQueue},
    {"--mqtt-rate", readMqttRate},
    {"--csv", readFileName<&LoggerOptions::csvFile>},
    {"--quiet", &LoggerOptions::quiet},
};

// Names must match exactly; a shortened "--tick" gives nullptr and so an unknown option.
const Option *find(std::string_view name)
{
    for (const Option &option : kKnownOptions)
        if (option.name == name)
            return &option;
    return nullptr;
}

// Reports the first conflict it meets. A non-empty file name here means that the option was given,
// since readFileName lets no empty one through.
void checkTogether(const LoggerOptions &options)
{
    if (options.port.empty())
        throw EUsage("no PORT given");
    if (!options.mqtt && (!options.mqttPasswordFile.empty() || !options.mqttCaFile.empty()))
        throw EUsage("--mqtt-password-file and --mqtt-cafile go with --mqtt");
    if (options.quiet && !options.mqtt)
        throw EUsage("--quiet without --mqtt would leave the readings nowhere");
    if (options.quiet && !options.csvFile.empty())
        throw EUsage("--quiet and --csv: no CSV, or the CSV in a file?");
    if (options.mqtt && !options.mqtt->tls && !options.mqttCaFile.empty())
        throw EUsage("--mqtt-cafile goes with an mqtts:// URL");
    if (options.mqtt && options.mqtt->user.empty() && !options.mqttPasswordFile.empty())
        throw EUsage("--mqtt-password-file needs a user name in the URL (mqtt://user@host)");
}

LoggerOptions parseOptions(const std::vector<std::string_view> &args)
{
    LoggerOptions options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Only the first "--" ends the options. What follows is a port even with a leading dash,
        // so "-- -x" names the port "-x".
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        // A lone "-" counts as a port, not as an option.
        if (optionsEnded || !arg.starts_with("-") || arg == "-") {
            // An empty port is refused below, so a non-empty one means that a port has already
            // been given.
            if (!options.port.empty())
                throw EUsage("more than one PORT: '" + options.port + "' and '" + std::string(arg) + "'");
            if (arg.empty())
                throw EUsage("empty PORT");
            options.port = arg;
            continue;
        }
        // Split at the first '=' only, so a value may hold more of them: "--csv=a=b" gives the
        // name "--csv" and the value "a=b". Without '=', the name is the whole argument.
        const auto equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        const Option *option = find(name);
        if (!option)
            throw EUsage("unknown option '" + std::string(name) + "'");
        if (option->flag) {
            if (equals != std::string_view::npos)
                throw EUsage(std::string(name) + " takes no value");
            options.*option->flag = true;
            continue;
        }
        std::string_view value;
        // The next argument is taken as the value whatever it looks like, and ++i keeps the loop
        // from reading it again: "--csv --quiet" names a file "--quiet".
        if (equals != std::string_view::npos)
            value = arg.substr(equals + 1);
        else if (i + 1 < args.size())
            value = args[++i];
        else
            throw EUsage(std::string(name) + " needs a value");
        option->read(options, name, value);
    }
    checkTogether(options);
    // The default prefix contains the port, which may stand after --mqtt, so it can be filled in
    // only now. checkTogether has made sure that there is a port.
    if (options.mqtt && options.mqtt->prefix.empty()) {
        try {
            options.mqtt->prefix = defaultTopicPrefix(localHostName(), options.port);
        } catch (const EMqttUrl &e) {
            throw EUsage(e.what());
        }
    }
    return options;
}

}  // namespace

CountFault countFault(std::string_view text)
{
    long long n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    // Comes before the range check: from_chars moves its end past all the digits even when the
    // number is too large, so only foreign characters, as in "12x" or "+5", are caught here.
    if (text.empty() || end != text.data() + text.size())
        return CountFault::NotANumber;
    // n is not set on overflow, so the sign decides: twenty nines are TooLarge, the same behind a
    // minus are BelowOne.
    if (error == std::errc::result_out_of_range)
        return text.starts_with('-') ? CountFault::BelowOne : CountFault::TooLarge;
    if (error != std::errc())
        return CountFault::NotANumber;
    return n < 1 ? CountFault::BelowOne : CountFault::None;
}

std::optional<long long> parseCount(std::string_view text)
{
    if (countFault(text) != CountFault::None)
        return std::nullopt;
    // countFault has already read the same text without a fault, so this second reading cannot
    // fail.
    long long n = 0;
    std::from_chars(text.data(), text.data() + text.size(), n);
    return n;
}

CommandLine parseCommandLine(const std::vector<std::string_view> &args)
{
    CommandLine line;
    // Scanned ahead of the real parsing, so that --help works even beside a wrong option or
    // without a port.
    for (const std::string_view arg : args) {
        if (arg == "--")
            break;
        line.help = line.help || arg == "--help" || arg == "-h";
        line.version = line.version || arg == "--version";
    }
    if (line.help || line.version)
        return line;
    try {
        // Assigned only when parseOptions returns, so after an error the options keep their
        // defaults.
        line.options = parseOptions(args);
    } catch (const EUsage &e) {
        line.error = e.what();
    }
    return line;
}

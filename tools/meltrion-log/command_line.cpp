#include "tools/meltrion-log/command_line.h"

#include <charconv>
#include <stdexcept>

#include "tools/meltrion-log/interval.h"

const char kLoggerUsage[] =
    "usage: meltrion-log [OPTION]... PORT\n"
    "  Polls the supply on PORT (ttyUSB0, /dev/pts/3 ...) once per interval and prints\n"
    "  time,series,x,y for every reading; errors go to standard error, behind the time.\n"
    "  --interval DURATION         1s (default), 10s, 1min, 250ms, 1.5s ...; at least 250ms\n"
    "  --ticks N                   stop after N ticks (default: until SIGINT or SIGTERM)\n"
    "  --csv FILE                  append the CSV to FILE instead, whole lines on the disc\n"
    "  --mqtt URL                  also publish every reading to an MQTT broker:\n"
    "                              mqtt://[user@]host[:port][/topic/prefix], mqtts:// for TLS;\n"
    "                              default prefix meltrion/<hostname>/<port name>\n"
    "  --mqtt-password-file FILE   the broker password (else MELTRION_MQTT_PASSWORD)\n"
    "  --mqtt-cafile FILE          CA certificate for mqtts:// (default: the system's)\n"
    "  --mqtt-queue N              messages held while the broker is away (default 100000)\n"
    "  --quiet                     no CSV on standard output\n"
    "  --version                   print the version\n"
    "  --help                      print this text\n"
    "  Exit status: 0 done, 1 runtime error, 2 usage error.\n";

namespace {

class EUsage : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

enum class Takes { Nothing, Value };

struct OptionName {
    std::string_view name;
    Takes takes;
};

constexpr OptionName kKnownOptions[] = {
    {"--interval", Takes::Value},  {"--ticks", Takes::Value},
    {"--mqtt", Takes::Value},      {"--mqtt-password-file", Takes::Value},
    {"--mqtt-cafile", Takes::Value}, {"--mqtt-queue", Takes::Value},
    {"--csv", Takes::Value},       {"--quiet", Takes::Nothing},
};

const OptionName *find(std::string_view name)
{
    for (const OptionName &option : kKnownOptions)
        if (option.name == name)
            return &option;
    return nullptr;
}

void apply(LoggerOptions &options, std::string_view name, std::string_view value)
{
    const std::string quoted = std::string(name) + " '" + std::string(value) + "'";
    if (name == "--interval") {
        const auto interval = parseInterval(value);
        if (!interval)
            throw EUsage(quoted + ": not a duration of at least 250ms (1s, 10s, 1min, 250ms, 1.5s ...)");
        options.interval = *interval;
    } else if (name == "--ticks" || name == "--mqtt-queue") {
        const auto count = parseCount(value);
        if (!count)
            throw EUsage(quoted + ": not a whole number of at least 1");
        if (name == "--ticks")
            options.ticks = *count;
        else
            options.mqttQueue = static_cast<std::size_t>(*count);
    } else if (name == "--mqtt") {
        try {
            options.mqtt = parseMqttUrl(value);
        } catch (const EMqttUrl &e) {
            throw EUsage(quoted + ": " + e.what());
        }
    } else if (value.empty()) {
        throw EUsage(std::string(name) + ": empty file name");
    } else if (name == "--csv") {
        options.csvFile = value;
    } else if (name == "--mqtt-password-file") {
        options.mqttPasswordFile = value;
    } else {
        options.mqttCaFile = value;
    }
}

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
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || !arg.starts_with("-") || arg == "-") {
            if (!options.port.empty())
                throw EUsage("more than one PORT: '" + options.port + "' and '" + std::string(arg) + "'");
            if (arg.empty())
                throw EUsage("empty PORT");
            options.port = arg;
            continue;
        }
        const auto equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        const OptionName *option = find(name);
        if (!option)
            throw EUsage("unknown option '" + std::string(name) + "'");
        if (option->takes == Takes::Nothing) {
            if (equals != std::string_view::npos)
                throw EUsage(std::string(name) + " takes no value");
            options.quiet = true;
            continue;
        }
        std::string_view value;
        if (equals != std::string_view::npos)
            value = arg.substr(equals + 1);
        else if (i + 1 < args.size())
            value = args[++i];
        else
            throw EUsage(std::string(name) + " needs a value");
        apply(options, name, value);
    }
    checkTogether(options);
    return options;
}

}  // namespace

std::optional<long long> parseCount(std::string_view text)
{
    long long n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || n < 1)
        return std::nullopt;
    return n;
}

CommandLine parseCommandLine(const std::vector<std::string_view> &args)
{
    CommandLine line;
    for (const std::string_view arg : args) {
        if (arg == "--")
            break;
        line.help = line.help || arg == "--help" || arg == "-h";
        line.version = line.version || arg == "--version";
    }
    if (line.help || line.version)
        return line;
    try {
        line.options = parseOptions(args);
    } catch (const EUsage &e) {
        line.error = e.what();
    }
    return line;
}

// meltrion-log: polls the supply on a serial port like the window does and prints every
// reading as CSV, for headless boxes and for watching the whole pipeline from outside.

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "acquisition/meter_line.h"
#include "acquisition/poll_cycle.h"
#include "serial/com_port.h"
#include "tools/meltrion-log/csv_series.h"
#include "acquisition/error_text.h"
#include "tools/meltrion-log/interval.h"
#include "tools/meltrion-log/stop_signals.h"
#include "tools/meltrion-log/tick_schedule.h"

namespace {

constexpr const char *Usage =
    "usage: meltrion-log [--interval DURATION] [--ticks N] PORT\n"
    "  Polls the supply on PORT (ttyUSB0, /dev/pts/3 ...) once per interval and prints\n"
    "  time,series,x,y for every reading.\n"
    "  --interval DURATION  1s (default), 10s, 1min, 250ms, 1.5s ...; at least 250ms\n"
    "  --ticks N            stop after N ticks (default: until SIGINT or SIGTERM)\n";

struct Options {
    std::chrono::milliseconds interval{1000};
    long long ticks = 0;  // 0: no limit
    std::string port;
};

std::optional<long long> ParseCount(std::string_view text)
{
    long long n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc() || end != text.data() + text.size() || n < 1)
        return std::nullopt;
    return n;
}

std::optional<Options> ParseOptions(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if ((arg == "--interval" || arg == "--ticks") && i + 1 < argc) {
            const std::string_view value = argv[++i];
            if (arg == "--interval") {
                const auto interval = ParseInterval(value);
                if (!interval)
                    return std::nullopt;
                options.interval = *interval;
            } else {
                const auto ticks = ParseCount(value);
                if (!ticks)
                    return std::nullopt;
                options.ticks = *ticks;
            }
        } else if (options.port.empty() && !arg.empty() && arg[0] != '-') {
            options.port = arg;
        } else {
            return std::nullopt;
        }
    }
    if (options.port.empty())
        return std::nullopt;
    return options;
}

void ReportError(const std::exception &e)
{
    std::fprintf(stderr, "%s\n", ErrorText(e.what()).c_str());
    std::fflush(stderr);
}

// Opens the port and greets the supply, as connecting in the window does.
void Connect(TComPort &port)
{
    port.Open();
    port.WriteStr("Hello...");
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(Usage, stdout);
        return 0;
    }
    const auto options = ParseOptions(argc, argv);
    if (!options) {
        std::fputs(Usage, stderr);
        return 2;
    }

    StopSignals stop;  // before the port exists, so that no thread of it takes the signals
    TComPort port;
    try {
        port.SetPort(options->port);
        Connect(port);
    } catch (const std::exception &e) {
        ReportError(e);
        return 1;
    }

    CsvSeries::PrintHeader(stdout);
    CsvSeries voltage(stdout, "voltage");
    CsvSeries current(stdout, "current");
    PortLine<TComPort> line(port);

    TickSchedule schedule(TickSchedule::Clock::now(), options->interval);
    for (long long tick = 0; options->ticks == 0 || tick < options->ticks; ++tick) {
        if (stop.WaitUntil(schedule.Next(TickSchedule::Clock::now())))
            break;
        try {
            // A port whose device went away is given up, so that it comes back under its
            // name when the device does; each tick tries it again.
            if (port.LineLost())
                port.Close();
            if (!port.Connected())
                Connect(port);
            PollTick(line, voltage, current);
        } catch (const std::exception &e) {
            ReportError(e);
        }
    }
    try {
        port.Close();
    } catch (const std::exception &e) {
        ReportError(e);
        return 1;
    }
    return 0;
}

// mqtt_bench [TICKS]: two loggers poll two simulated supplies side by side at 250 ms for
// TICKS ticks (default 500, so 1,000 readings each), one with --mqtt to a Mosquitto on the
// loopback, one without. Prints the latency from a reading's time stamp to its arrival at a
// subscriber, and each logger's CPU time per reading.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "tests/mqtt/broker.h"
#include "tests/mqtt/logger_texts.h"
#include "tests/mqtt/subscriber.h"
#include "tests/support/child_process.h"

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

// The payload's ISO 8601 UTC time, 2026-12-22T05:08:20.378Z, as a time point.
system_clock::time_point ParseTime(const std::string &text)
{
    // Zeroed first because strptime sets only the fields its format names.
    std::tm utc{};
    strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &utc);
    // Offset 20 is just past the dot after the seconds, so "378Z" gives 378, as atoi stops at the
    // Z. The text must be at least 20 characters long.
    const int ms = std::atoi(text.c_str() + 20);
    // timegm reads the fields as UTC; mktime would shift the result by the local time zone.
    return system_clock::from_time_t(timegm(&utc)) + milliseconds(ms);
}

std::unique_ptr<ChildProcess> StartSim(const fs::path &link)
{
    auto sim = std::make_unique<ChildProcess>(std::vector<std::string>{PSU_SIM_PATH, "--link", link.string()},
                                              ChildProcess::Setup{});
    // A logger is handed this path as its port, so the link has to exist before the caller starts
    // one.
    while (!fs::exists(link))
        std::this_thread::sleep_for(milliseconds(10));
    return sim;
}

// Sorts its own copy and takes the rank rounded down, without interpolating: for 1,000 values and
// p = 0.99, 0.99 * 999 = 989.01 gives index 989. The values must not be empty, since size() - 1
// would wrap around.
double Percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

}  // namespace

int main(int argc, char **argv)
{
    const int ticks = argc > 1 ? std::atoi(argv[1]) : 500;
    const fs::path dir = fs::temp_directory_path() / ("meltrion-mqtt-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    {
        Broker broker(dir);
        broker.Start();
        // Set up before either logger starts, so that it is there for the first readings.
        Subscriber subscriber(broker.Port(), "bench/#");
        auto simMqtt = StartSim(dir / "psu-mqtt");
        auto simPlain = StartSim(dir / "psu-plain");
        const std::string count = std::to_string(ticks);
        ChildProcess::Setup quiet;
        ChildProcess withMqtt({MELTRION_LOG_PATH, "--interval", "250ms", "--ticks", count, "--mqtt",
                               "mqtt://127.0.0.1:" + std::to_string(broker.Port()) + "/bench",
                               (dir / "psu-mqtt").string()},
                              quiet);
        ChildProcess plain({MELTRION_LOG_PATH, "--interval", "250ms", "--ticks", count, (dir / "psu-plain").string()},
                           quiet);
        // Ticks take a quarter of a second each, so the limit leaves ample room: 500 ticks need
        // about 125 s and get 560 s.
        const auto timeout = seconds(ticks) + seconds(60);
        const int statusMqtt = withMqtt.Wait(duration_cast<milliseconds>(timeout));
        const int statusPlain = plain.Wait(duration_cast<milliseconds>(timeout));
        // The logger's exit does not mean that its last messages have reached the subscriber, so
        // the latencies are gathered only after "offline" has arrived.
        subscriber.WaitFor([](const std::vector<Received> &m) {
            return std::any_of(m.begin(), m.end(), [](const Received &r) { return r.payload == "offline"; });
        });

        std::vector<double> latencies;
        for (const Received &message : subscriber.Messages())
            if (const auto reading = ParsePayload(message.payload))
                latencies.push_back(duration<double, std::milli>(message.at - ParseTime(reading->time)).count());
        // Readings asked for, not those received, so a lost message leaves the CPU figures below
        // unchanged.
        const double readings = 2.0 * ticks;
        std::printf("mqtt_bench: %d ticks at 250 ms, exit statuses %d (--mqtt) and %d (CSV only)\n", ticks, statusMqtt,
                    statusPlain);
        std::printf("readings received: %zu of %.0f\n", latencies.size(), readings);
        if (!latencies.empty())
            std::printf("latency, reading's time stamp to the subscriber (ms, stamps have 1 ms steps): "
                        "median %.2f, 99th percentile %.2f, maximum %.2f\n",
                        Percentile(latencies, 0.5), Percentile(latencies, 0.99), Percentile(latencies, 1.0));
        // Cpu() counts in microseconds: 250,000 over 1,000 readings prints as 250.0 us each and
        // 250 ms in all.
        std::printf("logger CPU per reading: %.1f us with --mqtt, %.1f us without (%.0f ms and %.0f ms in all)\n",
                    static_cast<double>(withMqtt.Cpu().count()) / readings,
                    static_cast<double>(plain.Cpu().count()) / readings, withMqtt.Cpu().count() / 1000.0,
                    plain.Cpu().count() / 1000.0);
    }
    // The broker, subscriber and child processes ended with the block above, so none of them still
    // uses the directory.
    fs::remove_all(dir);
    return 0;
}

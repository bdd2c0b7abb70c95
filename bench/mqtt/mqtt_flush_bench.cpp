// mqtt_flush_bench [OUTAGE_SECONDS] [SUBSCRIBER_MS]: the queue going out after an outage, to a
// slow subscriber behind Mosquitto's default limits (20 messages in flight to a client, 1,000
// queued for it). Two loggers poll two simulated supplies at 250 ms, each through socat to a
// Mosquitto of its own with a subscriber that takes SUBSCRIBER_MS over each message (default 5,
// 200 a second); the network goes for OUTAGE_SECONDS (default 150, some 1,200 readings) and
// comes back. One logger paces the flush at the default --mqtt-rate, the other sends it
// unpaced. Prints, for each: readings logged, received, lost and doubled, and how long the
// flush took.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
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

struct Run {
    std::string name;
    std::vector<std::string> rateOption;  // none: the default
    std::size_t logged = 0, received = 0, lost = 0, duplicates = 0;
    double flushSeconds = 0;
    int status = -1;
};

// Readings as "series x", from the CSV rows time,series,x,y.
std::vector<std::string> Logged(const fs::path &csv)
{
    std::ifstream in(csv);
    std::vector<std::string> readings;
    for (std::string line; std::getline(in, line);)
        if (const auto row = ParseCsvRow(line))
            readings.push_back(row->series + " " + std::to_string(row->x));
    return readings;
}

std::map<std::string, int> Arrivals(const std::vector<Received> &messages)
{
    std::map<std::string, int> arrivals;
    for (const Received &message : messages)
        if (const auto x = PayloadX(message.payload))
            ++arrivals[message.topic.substr(message.topic.rfind('/') + 1) + " " + std::to_string(*x)];
    return arrivals;
}

void Measure(Run &run, const fs::path &dir, seconds outage, milliseconds perMessage)
{
    fs::create_directories(dir);
    Broker broker(dir);
    broker.Start();
    Relay relay(dir, broker.Port());
    relay.Start();
    Subscriber subscriber(broker.Port(), "bench/#", perMessage);
    const fs::path link = dir / "psu";
    ChildProcess sim({PSU_SIM_PATH, "--link", link.string()}, ChildProcess::Setup{});
    while (!fs::exists(link))
        std::this_thread::sleep_for(milliseconds(10));
    ChildProcess::Setup output;
    output.stdoutFile = (dir / "csv").string();
    output.stderrFile = (dir / "err").string();
    std::vector<std::string> args = {MELTRION_LOG_PATH, "--interval", "250ms", "--mqtt",
                                     "mqtt://127.0.0.1:" + std::to_string(relay.Port()) + "/bench"};
    args.insert(args.end(), run.rateOption.begin(), run.rateOption.end());
    args.push_back(link.string());
    ChildProcess logger(args, output);

    subscriber.WaitFor([](const std::vector<Received> &m) { return m.size() >= 4; });
    relay.Cut();
    std::this_thread::sleep_for(outage);
    const std::size_t backlog = Logged(dir / "csv").size();
    relay.Start();
    const auto back = steady_clock::now();
    subscriber.WaitFor([&](const std::vector<Received> &m) {
        std::size_t readings = 0;
        for (const auto &[reading, count] : Arrivals(m))
            readings += count > 0;
        return readings >= backlog;
    }, seconds(600));
    run.flushSeconds = duration<double>(steady_clock::now() - back).count();
    logger.Signal(SIGTERM);
    run.status = logger.Wait(seconds(60));
    subscriber.WaitFor([](const std::vector<Received> &m) { return !m.empty() && m.back().payload == "offline"; },
                       seconds(60));
    // What the broker still passes on after the end.
    std::this_thread::sleep_for(seconds(2));

    const auto arrivals = Arrivals(subscriber.Messages());
    const auto logged = Logged(dir / "csv");
    run.logged = logged.size();
    for (const std::string &reading : logged) {
        const auto found = arrivals.find(reading);
        const int count = found == arrivals.end() ? 0 : found->second;
        run.received += count > 0;
        run.duplicates += count > 1 ? static_cast<std::size_t>(count - 1) : 0;
    }
    run.lost = run.logged - run.received;
}

}  // namespace

int main(int argc, char **argv)
{
    const seconds outage(argc > 1 ? std::atoi(argv[1]) : 150);
    const milliseconds perMessage(argc > 2 ? std::atoi(argv[2]) : 5);
    const fs::path dir = fs::temp_directory_path() / ("meltrion-mqtt-flush-bench-" + std::to_string(getpid()));
    std::vector<Run> runs = {{"paced (default --mqtt-rate)", {}}, {"unpaced (--mqtt-rate 1000000)", {"--mqtt-rate", "1000000"}}};
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < runs.size(); ++i)
        threads.emplace_back([&, i] { Measure(runs[i], dir / std::to_string(i), outage, perMessage); });
    for (std::thread &thread : threads)
        thread.join();
    std::printf("mqtt_flush_bench: %lld s outage, Mosquitto's default limits, a subscriber taking %lld ms a message\n",
                static_cast<long long>(outage.count()), static_cast<long long>(perMessage.count()));
    for (const Run &run : runs)
        std::printf("%-32s logged %zu, received %zu, lost %zu, duplicates %zu; flush %.1f s; exit %d\n", run.name.c_str(),
                    run.logged, run.received, run.lost, run.duplicates, run.flushSeconds, run.status);
    fs::remove_all(dir);
    return 0;
}

// mqtt_lab_bench [LOGGERS] [SECONDS] [OUTAGE_SECONDS] [mosquitto|rabbitmq]: a lab's loggers
// against one broker. LOGGERS loggers (default 50), each polling a simulated supply of its own
// at 250 ms, publish through one socat relay to one broker (Mosquitto by default, or a RabbitMQ
// node), with one subscriber on the broker itself. After a third of SECONDS (default 60) the
// relay goes for OUTAGE_SECONDS (default 20) and comes back. Prints, over all loggers, readings
// logged, received, lost, doubled and out of order, and per logger how long after the network
// came back its first message and the last of its backlog arrived (min / median / max), and
// its CPU time.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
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

struct Figures {
    std::size_t logged = 0, received = 0, lost = 0, duplicates = 0, outOfOrder = 0;
    double backSeconds = -1, caughtUpSeconds = 0, cpuSeconds = 0;
};

// The CSV's rows with their time as the system clock has it.
std::vector<std::pair<CsvRow, system_clock::time_point>> Logged(const fs::path &csv)
{
    std::ifstream in(csv);
    std::vector<std::pair<CsvRow, system_clock::time_point>> rows;
    for (std::string line; std::getline(in, line);)
        if (const auto row = ParseCsvRow(line)) {
            std::tm t{};
            int millis = 0;
            std::sscanf(row->time.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour,
                        &t.tm_min, &t.tm_sec, &millis);
            t.tm_year -= 1900;
            t.tm_mon -= 1;
            rows.emplace_back(*row, system_clock::from_time_t(timegm(&t)) + milliseconds(millis));
        }
    return rows;
}

Figures Measure(const fs::path &csv, const std::vector<Received> &messages, const std::string &prefix,
                system_clock::time_point back)
{
    Figures f;
    std::map<std::string, system_clock::time_point> firstArrival;  // "series x"
    std::map<std::string, int> arrivals;
    std::map<std::string, int> lastX;
    for (const Received &m : messages) {
        if (!m.topic.starts_with(prefix + "/"))
            continue;
        if (m.at >= back && f.backSeconds < 0)
            f.backSeconds = duration<double>(m.at - back).count();
        const auto x = PayloadX(m.payload);
        if (!x)
            continue;
        const std::string series = m.topic.substr(prefix.size() + 1);
        const std::string key = series + " " + std::to_string(*x);
        if (arrivals[key]++ == 0) {
            firstArrival[key] = m.at;
            if (lastX.count(series) && *x < lastX[series])
                ++f.outOfOrder;
            lastX[series] = *x;
        }
    }
    for (const auto &[row, time] : Logged(csv)) {
        ++f.logged;
        const std::string key = row.series + " " + std::to_string(row.x);
        const int n = arrivals.count(key) ? arrivals[key] : 0;
        f.received += n > 0;
        f.duplicates += n > 1 ? static_cast<std::size_t>(n - 1) : 0;
        if (n > 0 && time < back && firstArrival[key] > back)
            f.caughtUpSeconds = std::max(f.caughtUpSeconds, duration<double>(firstArrival[key] - back).count());
    }
    f.lost = f.logged - f.received;
    return f;
}

std::string Spread(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    char text[96];
    std::snprintf(text, sizeof text, "%.2f / %.2f / %.2f s", values.front(), values[values.size() / 2], values.back());
    return text;
}

}  // namespace

int main(int argc, char **argv)
{
    const int loggers = argc > 1 ? std::atoi(argv[1]) : 50;
    const seconds run(argc > 2 ? std::atoi(argv[2]) : 60);
    const seconds outage(argc > 3 ? std::atoi(argv[3]) : 20);
    const std::string brokerKind = argc > 4 ? argv[4] : "mosquitto";
    const fs::path dir = fs::temp_directory_path() / ("meltrion-mqtt-lab-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);

    // The subscriber takes every logger's backlog at once: its queue at the broker must hold it.
    std::unique_ptr<Broker> mosquitto;
    std::unique_ptr<RabbitBroker> rabbit;
    int port;
    if (brokerKind == "rabbitmq") {
        rabbit = std::make_unique<RabbitBroker>(dir);
        port = rabbit->Port();
    } else {
        mosquitto = std::make_unique<Broker>(dir, "max_queued_messages 1000000\n");
        mosquitto->Start();
        port = mosquitto->Port();
    }
    Relay relay(dir, port);
    relay.Start();
    Subscriber subscriber(port, "bench/#");

    std::vector<std::unique_ptr<ChildProcess>> sims, logs;
    for (int i = 0; i < loggers; ++i) {
        const fs::path link = dir / ("psu" + std::to_string(i));
        sims.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{PSU_SIM_PATH, "--link", link.string()},
                                                      ChildProcess::Setup{}));
    }
    for (int i = 0; i < loggers; ++i) {
        const fs::path link = dir / ("psu" + std::to_string(i));
        while (!fs::exists(link))
            std::this_thread::sleep_for(milliseconds(10));
        ChildProcess::Setup output;
        output.stdoutFile = (dir / ("csv" + std::to_string(i))).string();
        output.stderrFile = (dir / ("err" + std::to_string(i))).string();
        logs.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{MELTRION_LOG_PATH, "--interval", "250ms", "--mqtt",
                                     "mqtt://127.0.0.1:" + std::to_string(relay.Port()) + "/bench/" + std::to_string(i),
                                     link.string()},
            output));
    }
    const auto start = steady_clock::now();
    std::this_thread::sleep_until(start + run / 3);
    relay.Cut();
    std::this_thread::sleep_for(outage);
    relay.Start();
    const auto back = system_clock::now();
    std::this_thread::sleep_until(start + run / 3 + outage + (run - run / 3 - outage > seconds(5) ? run - run / 3 - outage : seconds(5)));
    std::vector<double> cpu;
    int failed = 0;
    for (auto &logger : logs)
        logger->Signal(SIGTERM);
    for (auto &logger : logs) {
        failed += logger->Wait(seconds(60)) != 0;
        cpu.push_back(duration<double>(logger->Cpu()).count());
    }
    // What the broker still passes on after the end.
    std::this_thread::sleep_for(seconds(2));
    const auto messages = subscriber.Messages();

    Figures total;
    std::vector<double> backs, caughtUp;
    for (int i = 0; i < loggers; ++i) {
        const Figures f = Measure(dir / ("csv" + std::to_string(i)), messages, "bench/" + std::to_string(i), back);
        total.logged += f.logged;
        total.received += f.received;
        total.lost += f.lost;
        total.duplicates += f.duplicates;
        total.outOfOrder += f.outOfOrder;
        backs.push_back(f.backSeconds);
        caughtUp.push_back(f.caughtUpSeconds);
    }
    std::printf("mqtt_lab_bench: %d loggers at 250 ms, one %s, %lld s with a %lld s outage of the network\n", loggers,
                brokerKind.c_str(), static_cast<long long>(run.count()), static_cast<long long>(outage.count()));
    std::printf("readings logged %zu, received %zu, lost %zu, duplicates %zu, out of order %zu; loggers ending non-zero %d\n",
                total.logged, total.received, total.lost, total.duplicates, total.outOfOrder, failed);
    std::printf("per logger, min / median / max: first message after the network came back %s; backlog caught up %s; "
                "CPU %s\n",
                Spread(backs).c_str(), Spread(caughtUp).c_str(), Spread(cpu).c_str());
    logs.clear();
    sims.clear();
    fs::remove_all(dir);
    return 0;
}

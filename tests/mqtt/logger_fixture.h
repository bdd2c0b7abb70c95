#pragma once

// What the logger's MQTT tests share: the logger, psu-sim and a broker as child processes, and
// the checks of what arrived against the CSV.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "tests/mqtt/broker.h"
#include "tests/mqtt/logger_texts.h"
#include "tests/mqtt/subscriber.h"
#include "tests/support/child_process.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string Slurp(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<CsvRow> ReadCsv(const fs::path &file)
{
    std::vector<CsvRow> rows;
    std::istringstream in(Slurp(file));
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        if (const auto row = ParseCsvRow(line))
            rows.push_back(*row);
        else
            ADD_FAILURE() << "CSV line: " << line;
    }
    return rows;
}

inline std::vector<std::string> Payloads(const std::vector<Received> &messages, const std::string &topic)
{
    std::vector<std::string> payloads;
    for (const Received &m : messages)
        if (m.topic == topic)
            payloads.push_back(m.payload);
    return payloads;
}

inline std::size_t CountOn(const std::vector<Received> &messages, const std::string &topic)
{
    return Payloads(messages, topic).size();
}

// Every CSV row arrived on its series' topic with the row's own time, X and Y, once and in
// order; a message again with an X already seen is a duplicate that QoS 1 allows after a
// reconnect. Returns the duplicates.
inline int CheckDelivery(const std::vector<CsvRow> &rows, const std::vector<Received> &messages, const std::string &prefix)
{
    int duplicates = 0;
    for (const std::string series : {"voltage", "current"}) {
        std::vector<CsvRow> expected;
        for (const CsvRow &row : rows)
            if (row.series == series)
                expected.push_back(row);
        std::map<int, std::string> firstSeen;
        std::vector<int> order;
        for (const std::string &payload : Payloads(messages, prefix + "/" + series)) {
            const auto m = ParsePayload(payload);
            if (!m) {
                ADD_FAILURE() << "payload: " << payload;
                continue;
            }
            EXPECT_EQ(m->unit, series == std::string("voltage") ? "V" : "A") << payload;
            const int x = m->x;
            const std::string reading = m->time + " " + m->y;
            if (firstSeen.count(x)) {
                ++duplicates;
                EXPECT_EQ(firstSeen[x], reading) << series << " x " << x << " again, other";
                continue;
            }
            firstSeen[x] = reading;
            order.push_back(x);
        }
        EXPECT_EQ(order.size(), expected.size()) << series << ": received and logged readings";
        for (std::size_t i = 0; i < std::min(order.size(), expected.size()); ++i) {
            EXPECT_EQ(order[i], expected[i].x) << series << " out of order at " << i;
            EXPECT_EQ(firstSeen[expected[i].x], expected[i].time + " " + expected[i].y) << series << " x " << i;
        }
    }
    return duplicates;
}

// Certificates made with openssl in `dir`: a CA of its own, <ca>.pem and <ca>.key with the
// common name `ca`, and a server's, <name>.pem and <name>.key, for the subject alternative
// names `san` ("DNS:localhost,IP:127.0.0.1"), signed by that CA and valid for `days` (0: it
// expires at once).
inline void MakeCa(const fs::path &dir, const std::string &ca)
{
    const std::string d = dir.string();
    const std::string command = std::string(OPENSSL_PATH) + " req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + ca +
                                " -keyout " + d + "/" + ca + ".key -out " + d + "/" + ca + ".pem 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

inline void MakeServerCertificate(const fs::path &dir, const std::string &name, const std::string &san,
                                  const std::string &ca, int days = 2)
{
    const std::string d = dir.string() + "/";
    std::ofstream(dir / (name + ".san")) << "subjectAltName=" << san << "\n";
    const std::string openssl = OPENSSL_PATH;
    const std::string command = openssl + " req -newkey rsa:2048 -nodes -subj /CN=" + name + " -keyout " + d + name +
                                ".key -out " + d + name + ".csr 2>/dev/null && " + openssl + " x509 -req -in " + d +
                                name + ".csr -CA " + d + ca + ".pem -CAkey " + d + ca + ".key -CAcreateserial -days " +
                                std::to_string(days) + " -extfile " + d + name + ".san -out " + d + name +
                                ".pem 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

// Mosquitto's lines for a TLS listener on `port` with the server certificate `name`.
inline std::string TlsListener(const fs::path &dir, int port, const std::string &name)
{
    const std::string d = dir.string() + "/";
    return "listener " + std::to_string(port) + " 127.0.0.1\nallow_anonymous true\ncertfile " + d + name +
           ".pem\nkeyfile " + d + name + ".key\n";
}

inline const std::string Prefix = "lab/bench3";

inline std::string Url(int port)
{
    return "mqtt://127.0.0.1:" + std::to_string(port) + "/" + Prefix;
}

class MqttLogger : public testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() /
              ("meltrion-mqtt-" + std::to_string(getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }

    void TearDown() override
    {
        logger.reset();
        sims.clear();
        if (HasFailure()) {
            for (const auto &entry : fs::directory_iterator(dir))
                if (entry.is_regular_file() && entry.path().extension() != ".pem" && entry.path().extension() != ".key")
                    std::cerr << "--- " << entry.path().filename().string() << "\n" << Slurp(entry.path());
        }
        fs::remove_all(dir);
    }

    // psu-sim behind the link dir/psu.
    void StartSim(std::vector<std::string> args = {})
    {
        args.insert(args.begin(), {PSU_SIM_PATH, "--link", Link()});
        ChildProcess::Setup setup;
        setup.stderrFile = (dir / ("psu-sim." + std::to_string(sims.size()) + ".log")).string();
        fs::remove(Link());
        sims.push_back(std::make_unique<ChildProcess>(args, setup));
        for (int i = 0; i < 500 && !fs::exists(Link()); ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(fs::exists(Link())) << "psu-sim made no link";
    }

    std::string Link() const { return (dir / "psu").string(); }

    // On PORT Link() unless told another.
    void StartLogger(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> environment = {},
                     const std::string &port = "")
    {
        args.insert(args.begin(), MELTRION_LOG_PATH);
        args.push_back(port.empty() ? Link() : port);
        ChildProcess::Setup setup;
        setup.stdoutFile = (dir / "csv").string();
        setup.stderrFile = (dir / "err").string();
        setup.environment = std::move(environment);
        logger = std::make_unique<ChildProcess>(args, setup);
    }

    // The logger's exit status; its CSV and standard error stay in dir.
    int LoggerExit(std::chrono::seconds timeout = 60s) { return logger->Wait(timeout); }

    std::string Errors() { return Slurp(dir / "err"); }

    // Until standard error holds `text`; false at the timeout.
    bool WaitForError(const std::string &text, std::chrono::seconds timeout = 60s)
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (Errors().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

    // Until the CSV holds `rows` readings.
    void WaitForRows(std::size_t rows, std::chrono::seconds timeout = 60s)
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (ReadCsv(dir / "csv").size() < rows && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(50ms);
        ASSERT_GE(ReadCsv(dir / "csv").size(), rows) << "readings logged";
    }

    // A broker (with these lines added to its configuration), socat between it and the logger,
    // a subscriber on the broker itself (taking `perMessage` over each), and the logger
    // polling psu-sim at 250 ms through the relay with these options.
    void StartBehindRelay(std::vector<std::string> args, const std::string &brokerConfig = "",
                          std::chrono::milliseconds perMessage = 0ms)
    {
        broker = std::make_unique<Broker>(dir, brokerConfig);
        broker->Start();
        relay = std::make_unique<Relay>(dir, broker->Port());
        relay->Start();
        subscriber = std::make_unique<Subscriber>(broker->Port(), Prefix + "/#", perMessage);
        StartSim();
        args.insert(args.begin(), {"--interval", "250ms", "--mqtt", Url(relay->Port())});
        StartLogger(args);
    }

    std::unique_ptr<Broker> broker;
    std::unique_ptr<Relay> relay;
    std::unique_ptr<Subscriber> subscriber;

    fs::path dir;
    std::vector<std::unique_ptr<ChildProcess>> sims;
    std::unique_ptr<ChildProcess> logger;
};

inline bool Has(const std::vector<Received> &messages, const std::string &topic, const std::string &payload, std::size_t from = 0)
{
    for (std::size_t i = from; i < messages.size(); ++i)
        if (messages[i].topic == topic && messages[i].payload == payload)
            return true;
    return false;
}

// The last status that arrived on `prefix` is "offline": the logger's own last word, or its will,
// after any "online" before it. False while no status has arrived.
inline bool LastStatusOffline(const std::vector<Received> &messages, const std::string &prefix = Prefix)
{
    const auto statuses = Payloads(messages, prefix + "/status");
    return !statuses.empty() && statuses.back() == "offline";
}

// What became of the logged readings at a subscriber, for the record of a run.
struct Delivery {
    std::size_t sent = 0;  // CSV rows
    std::size_t received = 0;
    std::size_t lost = 0;
    std::size_t duplicates = 0;
};

inline Delivery Tally(const std::vector<CsvRow> &rows, const std::vector<Received> &messages, const std::string &prefix)
{
    std::map<std::pair<std::string, int>, int> arrivals;
    for (const Received &m : messages) {
        const auto x = PayloadX(m.payload);
        for (const std::string series : {"voltage", "current"})
            if (m.topic == prefix + "/" + series && x)
                ++arrivals[{series, *x}];
    }
    Delivery delivery;
    delivery.sent = rows.size();
    for (const CsvRow &row : rows) {
        const int n = arrivals[{row.series, row.x}];
        delivery.received += n > 0;
        delivery.duplicates += n > 1 ? static_cast<std::size_t>(n - 1) : 0;
    }
    delivery.lost = delivery.sent - delivery.received;
    return delivery;
}

// Printed, and kept in the test's record, so that runs can be compared.
inline Delivery Record(const std::string &name, const Delivery &delivery)
{
    std::cout << "delivery " << name << ": sent " << delivery.sent << ", received " << delivery.received << ", lost "
              << delivery.lost << ", duplicates " << delivery.duplicates << std::endl;
    testing::Test::RecordProperty("sent", static_cast<int>(delivery.sent));
    testing::Test::RecordProperty("received", static_cast<int>(delivery.received));
    testing::Test::RecordProperty("lost", static_cast<int>(delivery.lost));
    testing::Test::RecordProperty("duplicates", static_cast<int>(delivery.duplicates));
    return delivery;
}

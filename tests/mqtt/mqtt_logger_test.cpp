#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "tests/mqtt/broker.h"
#include "tests/mqtt/child_process.h"
#include "tests/mqtt/subscriber.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct CsvRow {
    std::string time;
    std::string series;
    int x;
    std::string y;
};

std::string Slurp(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<CsvRow> ReadCsv(const fs::path &file)
{
    std::vector<CsvRow> rows;
    std::istringstream in(Slurp(file));
    std::string line;
    std::getline(in, line);  // the header
    const std::regex row(R"(([^,]+),(voltage|current),(\d+),([^,]+))");
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_match(line, m, row))
            rows.push_back({m[1], m[2], std::stoi(m[3]), m[4]});
        else
            ADD_FAILURE() << "CSV line: " << line;
    }
    return rows;
}

std::vector<std::string> Payloads(const std::vector<Received> &messages, const std::string &topic)
{
    std::vector<std::string> payloads;
    for (const Received &m : messages)
        if (m.topic == topic)
            payloads.push_back(m.payload);
    return payloads;
}

std::size_t CountOn(const std::vector<Received> &messages, const std::string &topic)
{
    return Payloads(messages, topic).size();
}

// Every CSV row arrived on its series' topic with the row's own time, X and Y, once and in
// order; a message again with an X already seen is a duplicate that QoS 1 allows after a
// reconnect. Returns the duplicates.
int CheckDelivery(const std::vector<CsvRow> &rows, const std::vector<Received> &messages, const std::string &prefix)
{
    const std::regex json(R"re(\{"time":"([^"]+)","x":(\d+),"y":([^}]+)\})re");
    int duplicates = 0;
    for (const std::string series : {"voltage", "current"}) {
        std::vector<CsvRow> expected;
        for (const CsvRow &row : rows)
            if (row.series == series)
                expected.push_back(row);
        std::map<int, std::string> firstSeen;
        std::vector<int> order;
        for (const std::string &payload : Payloads(messages, prefix + "/" + series)) {
            std::smatch m;
            if (!std::regex_match(payload, m, json)) {
                ADD_FAILURE() << "payload: " << payload;
                continue;
            }
            const int x = std::stoi(m[2]);
            const std::string reading = std::string(m[1]) + " " + std::string(m[3]);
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

const std::string Prefix = "lab/bench3";

std::string Url(int port)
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

    void StartLogger(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> environment = {})
    {
        args.insert(args.begin(), MELTRION_LOG_PATH);
        args.push_back(Link());
        ChildProcess::Setup setup;
        setup.stdoutFile = (dir / "csv").string();
        setup.stderrFile = (dir / "err").string();
        setup.environment = std::move(environment);
        logger = std::make_unique<ChildProcess>(args, setup);
    }

    // The logger's exit status; its CSV and standard error stay in dir.
    int LoggerExit(std::chrono::seconds timeout = 60s) { return logger->Wait(timeout); }

    std::string Errors() { return Slurp(dir / "err"); }

    // A broker, socat between it and the logger, a subscriber on the broker itself, and the
    // logger polling psu-sim at 250 ms through the relay with these options.
    void StartBehindRelay(std::vector<std::string> args)
    {
        broker = std::make_unique<Broker>(dir);
        broker->Start();
        relay = std::make_unique<Relay>(dir, broker->Port());
        relay->Start();
        subscriber = std::make_unique<Subscriber>(broker->Port(), Prefix + "/#");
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

bool Has(const std::vector<Received> &messages, const std::string &topic, const std::string &payload, std::size_t from = 0)
{
    for (std::size_t i = from; i < messages.size(); ++i)
        if (messages[i].topic == topic && messages[i].payload == payload)
            return true;
    return false;
}

}  // namespace

TEST_F(MqttLogger, EveryReadingArrivesOnceInOrderWithTheCsvValues)
{
    Broker broker(dir);
    broker.Start();
    Subscriber subscriber(broker.Port(), Prefix + "/#");
    StartSim({"--seed", "5"});
    StartLogger({"--interval", "250ms", "--ticks", "8", "--mqtt", Url(broker.Port())});
    ASSERT_EQ(LoggerExit(), 0) << Errors();
    EXPECT_EQ(Errors(), "");

    const auto rows = ReadCsv(dir / "csv");
    ASSERT_EQ(rows.size(), 16u);
    ASSERT_TRUE(subscriber.WaitFor([](const auto &m) { return Has(m, Prefix + "/status", "offline"); }));
    const auto messages = subscriber.Messages();
    EXPECT_EQ(CheckDelivery(rows, messages, Prefix), 0);
    EXPECT_EQ(Payloads(messages, Prefix + "/status"), (std::vector<std::string>{"online", "offline"}));
    EXPECT_EQ(CountOn(messages, Prefix + "/error"), 0u);
}

TEST_F(MqttLogger, NoReadingLostWhileTheNetworkOrTheBrokerIsAway)
{
    StartBehindRelay({});
    const auto readings = [](std::size_t n) {
        return [n](const auto &m) { return CountOn(m, Prefix + "/voltage") >= n; };
    };
    ASSERT_TRUE(subscriber->WaitFor(readings(4)));

    // The network goes: the broker tells the world by the logger's last will.
    relay->Cut();
    ASSERT_TRUE(subscriber->WaitFor([](const auto &m) { return Has(m, Prefix + "/status", "offline"); }));
    std::this_thread::sleep_for(5s);
    std::size_t from = subscriber->Messages().size();
    relay->Start();
    ASSERT_TRUE(subscriber->WaitFor([&](const auto &m) { return Has(m, Prefix + "/status", "online", from); }));

    // A broker killed while it passes the backlog on would take acknowledged messages with
    // it, which no publisher can help: the backlog arrives first.
    const std::size_t logged = ReadCsv(dir / "csv").size();
    ASSERT_TRUE(subscriber->WaitFor([&](const auto &m) {
        return CountOn(m, Prefix + "/voltage") + CountOn(m, Prefix + "/current") >= logged;
    }));

    // The broker goes. Killed while it passes messages on, it would take the ones it has
    // acknowledged with it, which no publisher can help; so the logger's connection goes first,
    // and its last will, which the broker sends on after everything that came before it on that
    // connection, shows that all of that has reached us. The relay stays shut until our
    // subscriber is back with the new broker, so that nothing reaches it before anyone listens.
    from = subscriber->Messages().size();
    relay->Cut();
    ASSERT_TRUE(subscriber->WaitFor([&](const auto &m) { return Has(m, Prefix + "/status", "offline", from); }));
    broker->Kill();
    std::this_thread::sleep_for(5s);
    broker->Start();
    ASSERT_TRUE(subscriber->WaitForSubscriptions(2));
    from = subscriber->Messages().size();
    relay->Start();
    ASSERT_TRUE(subscriber->WaitFor([&](const auto &m) { return Has(m, Prefix + "/status", "online", from); }));
    const std::size_t before = CountOn(subscriber->Messages(), Prefix + "/voltage");
    ASSERT_TRUE(subscriber->WaitFor(readings(before + 4)));

    logger->Signal(SIGTERM);
    ASSERT_EQ(LoggerExit(), 0) << Errors();
    ASSERT_TRUE(subscriber->WaitFor([&](const auto &m) {
        const auto status = Payloads(m, Prefix + "/status");
        return !status.empty() && status.back() == "offline" && m.size() > from;
    }));
    const int duplicates = CheckDelivery(ReadCsv(dir / "csv"), subscriber->Messages(), Prefix);
    RecordProperty("duplicates", duplicates);
    std::cout << "duplicates after reconnects: " << duplicates << "\n";
    EXPECT_NE(Errors().find("lost: "), std::string::npos) << Errors();
    EXPECT_NE(Errors().find("is back"), std::string::npos) << Errors();
}

TEST_F(MqttLogger, FullQueueDropsTheOldestAndCountsThem)
{
    StartBehindRelay({"--mqtt-queue", "3"});
    ASSERT_TRUE(subscriber->WaitFor([](const auto &m) { return CountOn(m, Prefix + "/voltage") >= 2; }));
    relay->Cut();
    // More ticks than the queue holds: two readings each.
    std::this_thread::sleep_for(3s);
    const std::size_t from = subscriber->Messages().size();
    relay->Start();
    ASSERT_TRUE(subscriber->WaitFor([&](const auto &m) { return Has(m, Prefix + "/status", "online", from); }));
    ASSERT_TRUE(subscriber->WaitFor([&](const auto &m) { return CountOn(m, Prefix + "/voltage") >= 4 + from / 2; }));
    logger->Signal(SIGTERM);
    EXPECT_EQ(LoggerExit(), 1) << "readings were lost";

    std::smatch count;
    const std::string errors = Errors();
    ASSERT_TRUE(std::regex_search(errors, count, std::regex(R"((\d+) messages were dropped from the full MQTT queue)")))
        << errors;
    EXPECT_NE(errors.find("MQTT queue full (3 messages)"), std::string::npos) << errors;
    const auto rows = ReadCsv(dir / "csv");
    const auto messages = subscriber->Messages();
    std::size_t delivered = 0;
    for (const CsvRow &row : rows) {
        const std::string payload = "{\"time\":\"" + row.time + "\",\"x\":" + std::to_string(row.x) + ",\"y\":" + row.y + "}";
        delivered += Has(messages, Prefix + "/" + row.series, payload);
    }
    // Every missing reading is in the count. The count may hold one or two more: a reading
    // that reached the broker just before the cut, whose acknowledgement the cut swallowed, is
    // one the logger still holds and may drop.
    const std::size_t missing = rows.size() - delivered;
    EXPECT_GT(missing, 0u);
    EXPECT_LE(missing, std::stoul(count[1]));
    EXPECT_LE(std::stoul(count[1]), missing + 2);
}

TEST_F(MqttLogger, BrokerRefusingTheCredentialsEndsTheStartWithItsReason)
{
    std::ofstream(dir / "passwords") << "";
    ASSERT_EQ(std::system((std::string(MOSQUITTO_PASSWD_PATH) + " -b " + (dir / "passwords").string() + " lab right").c_str()), 0);
    // The logger's listener wants passwords; the subscriber's plain one does not.
    const int securedPort = FreeLoopbackPort();
    Broker broker(dir, "listener " + std::to_string(securedPort) + " 127.0.0.1\nallow_anonymous false\npassword_file " +
                           (dir / "passwords").string() + "\n");
    broker.Start();
    ASSERT_TRUE(Listening(securedPort));
    Subscriber subscriber(broker.Port(), Prefix + "/#");
    StartSim();
    std::ofstream(dir / "right") << "right\n";
    std::ofstream(dir / "wrong") << "wrong\n";
    const std::string user = "mqtt://lab@127.0.0.1:" + std::to_string(securedPort) + "/" + Prefix;
    const std::string anonymous = "mqtt://127.0.0.1:" + std::to_string(securedPort) + "/" + Prefix;

    struct Case {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> environment;
        int status;
    };
    const Case cases[] = {
        {{"--mqtt", user}, {{"MELTRION_MQTT_PASSWORD", "wrong"}}, 1},
        {{"--mqtt", user, "--mqtt-password-file", (dir / "wrong").string()}, {{"MELTRION_MQTT_PASSWORD", "right"}}, 1},
        {{"--mqtt", anonymous}, {}, 1},
        {{"--mqtt", user, "--mqtt-password-file", (dir / "right").string()}, {}, 0},
        {{"--mqtt", user}, {{"MELTRION_MQTT_PASSWORD", "right"}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.back() + (c.environment.empty() ? "" : " " + c.environment[0].second));
        std::vector<std::string> args = {"--interval", "250ms", "--ticks", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        StartLogger(args, c.environment);
        EXPECT_EQ(LoggerExit(), c.status);
        const std::string errors = Errors();
        if (c.status == 1) {
            EXPECT_NE(errors.find("MQTT broker 127.0.0.1:" + std::to_string(securedPort) +
                                  ": Connection Refused: not authorised."),
                      std::string::npos)
                << errors;
            EXPECT_EQ(Slurp(dir / "csv"), "") << "no readings without the broker";
        } else {
            EXPECT_EQ(errors, "");
        }
    }
    const auto messages = subscriber.Messages();
    EXPECT_EQ(CountOn(messages, Prefix + "/voltage"), 2u) << "one reading for each run let in";
}

TEST_F(MqttLogger, TlsWithTheBrokersOwnCertificateAuthority)
{
    const std::string openssl = OPENSSL_PATH;
    const std::string d = dir.string();
    const std::string commands =
        openssl + " req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=meltrion-test-ca -keyout " + d + "/ca.key -out " +
        d + "/ca.pem 2>/dev/null && " + openssl + " req -newkey rsa:2048 -nodes -subj /CN=localhost -keyout " + d +
        "/server.key -out " + d + "/server.csr 2>/dev/null && printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\n' >" + d +
        "/san && " + openssl + " x509 -req -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d +
        "/ca.key -CAcreateserial -days 2 -extfile " + d + "/san -out " + d + "/server.pem 2>/dev/null";
    ASSERT_EQ(std::system(commands.c_str()), 0);
    const int tlsPort = FreeLoopbackPort();
    Broker broker(dir, "listener " + std::to_string(tlsPort) + " 127.0.0.1\nallow_anonymous true\ncafile " + d +
                           "/ca.pem\ncertfile " + d + "/server.pem\nkeyfile " + d + "/server.key\n");
    broker.Start();
    ASSERT_TRUE(Listening(tlsPort));
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    // Without a prefix in the URL the topics name the machine and the port.
    const std::string prefix = std::string("meltrion/") + host + "/psu";
    Subscriber subscriber(broker.Port(), prefix + "/#");
    StartSim();
    const std::string url = "mqtts://localhost:" + std::to_string(tlsPort);

    StartLogger({"--interval", "250ms", "--ticks", "2", "--quiet", "--mqtt", url, "--mqtt-cafile", d + "/ca.pem"});
    ASSERT_EQ(LoggerExit(), 0) << Errors();
    EXPECT_EQ(Slurp(dir / "csv"), "") << "--quiet";
    ASSERT_TRUE(subscriber.WaitFor([&](const auto &m) { return Has(m, prefix + "/status", "offline"); }));
    EXPECT_EQ(CountOn(subscriber.Messages(), prefix + "/voltage"), 2u);
    EXPECT_EQ(CountOn(subscriber.Messages(), prefix + "/current"), 2u);

    // The system's CA store knows nothing of this authority.
    StartLogger({"--interval", "250ms", "--ticks", "2", "--mqtt", url});
    EXPECT_EQ(LoggerExit(), 1);
    EXPECT_NE(Errors().find("certificate verify failed"), std::string::npos) << Errors();
}

TEST_F(MqttLogger, PulledSupplyReportsItsErrorToTheBrokerAndPollingResumes)
{
    Broker broker(dir);
    broker.Start();
    Subscriber subscriber(broker.Port(), Prefix + "/#");
    StartSim({"--hangup-after", "4"});
    StartLogger({"--interval", "250ms", "--mqtt", Url(broker.Port())});
    ASSERT_TRUE(subscriber.WaitFor([](const auto &m) { return CountOn(m, Prefix + "/error") >= 2; }));
    StartSim();
    ASSERT_TRUE(subscriber.WaitFor([](const auto &m) { return CountOn(m, Prefix + "/voltage") >= 5; }));
    logger->Signal(SIGTERM);
    ASSERT_EQ(LoggerExit(), 0) << Errors();

    // Each error as standard error shows it, time stamp and all.
    const auto errors = Payloads(subscriber.Messages(), Prefix + "/error");
    std::vector<std::string> lines;
    std::istringstream in(Errors());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_GE(lines.size(), errors.size());
    for (std::size_t i = 0; i < errors.size(); ++i)
        EXPECT_EQ(errors[i], lines[i]);
    EXPECT_NE(errors[0].find("function failed (win error code: 5)"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("Unable to open com port (win error code: 2)"), std::string::npos) << errors[1];
    CheckDelivery(ReadCsv(dir / "csv"), subscriber.Messages(), Prefix);
}

TEST_F(MqttLogger, EndWhileTheBrokerIsAwaySaysWhatNeverReachedIt)
{
    StartBehindRelay({});
    ASSERT_TRUE(subscriber->WaitFor([](const auto &m) { return CountOn(m, Prefix + "/voltage") >= 2; }));
    relay->Cut();
    std::this_thread::sleep_for(1s);
    logger->Signal(SIGTERM);
    EXPECT_EQ(LoggerExit(), 1);
    std::smatch count;
    const std::string errors = Errors();
    ASSERT_TRUE(std::regex_search(errors, count, std::regex(R"((\d+) messages never reached the MQTT broker)"))) << errors;
    const std::size_t delivered = CountOn(subscriber->Messages(), Prefix + "/voltage") +
                                  CountOn(subscriber->Messages(), Prefix + "/current");
    // As with a full queue, a reading whose acknowledgement the cut swallowed counts as not
    // delivered although it was.
    const std::size_t logged = ReadCsv(dir / "csv").size();
    EXPECT_GE(delivered + std::stoul(count[1]), logged);
    EXPECT_LE(delivered + std::stoul(count[1]), logged + 2);
}

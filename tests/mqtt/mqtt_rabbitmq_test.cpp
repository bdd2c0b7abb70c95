// The logger against RabbitMQ's MQTT plugin, a broker of MQTT 3.1.1 only that hangs up on an
// MQTT 5 CONNECT, refuses a message by hanging up, and leaves a user without write permission
// connected and unanswered. One node serves every case.

#include <gtest/gtest.h>

#include <csignal>

#include "tests/mqtt/logger_fixture.h"

namespace {

// Users of the node and their passwords.
struct User {
    std::string name;
    std::string write;       // permission on the exchanges
    std::string topicWrite;  // on the routing keys, lab.<case>.voltage ...
};
const User kLab{"lab", ".*", ".*"};
const User kNoStatus{"nostatus", ".*", "^lab\\.[^.]+\\.(voltage|current|error)$"};
const User kNothing{"nothing", "^$", ".*"};

}  // namespace

class RabbitMq : public MqttLogger {
protected:
    static void SetUpTestSuite()
    {
        nodeDir = fs::temp_directory_path() / ("meltrion-rabbitmq-" + std::to_string(getpid()));
        fs::remove_all(nodeDir);
        fs::create_directories(nodeDir);
        MakeCa(nodeDir, "meltrion-test-ca");
        MakeServerCertificate(nodeDir, "server", "IP:127.0.0.1", "meltrion-test-ca");
        tlsPort = FreeLoopbackPort();
        const std::string d = nodeDir.string() + "/";
        try {
            node = std::make_unique<RabbitBroker>(
                nodeDir, "mqtt.listeners.ssl.default = 127.0.0.1:" + std::to_string(tlsPort) + "\nssl_options.cacertfile = " +
                             d + "meltrion-test-ca.pem\nssl_options.certfile = " + d + "server.pem\nssl_options.keyfile = " +
                             d + "server.key\nssl_options.verify = verify_none\n");
            for (const User &user : {kLab, kNoStatus, kNothing})
                node->AddUser(user.name, user.name + "-secret", user.write, user.topicWrite);
        } catch (const std::exception &e) {
            startError = e.what();
            std::cerr << "--- rabbitmq.out\n" << Slurp(nodeDir / "rabbitmq.out");
        }
        std::cout << "RabbitMQ node ready" << std::endl;
    }

    static void TearDownTestSuite()
    {
        node.reset();
        fs::remove_all(nodeDir);
    }

    void SetUp() override
    {
        MqttLogger::SetUp();
        ASSERT_EQ(startError, "");
        // Retained status messages stay on the node from case to case: each has its own topics.
        prefix = "lab/" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    std::string UserUrl(const User &user, int port) const
    {
        return "mqtt://" + user.name + "@127.0.0.1:" + std::to_string(port) + "/" + prefix;
    }

    void StartLoggerAs(const User &user, int port, std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--interval", "250ms", "--mqtt", UserUrl(user, port)});
        StartLogger(args, {{"MELTRION_MQTT_PASSWORD", user.name + "-secret"}});
    }

    static inline fs::path nodeDir;
    static inline std::unique_ptr<RabbitBroker> node;
    static inline std::string startError;
    static inline int tlsPort = 0;
    std::string prefix;
};

TEST_F(RabbitMq, ConnectsInMqtt311AndDeliversEveryReadingOnceInOrder)
{
    Subscriber subscriber(node->Port(), prefix + "/#");
    StartSim();
    StartLoggerAs(kLab, node->Port(), {"--ticks", "6"});
    ASSERT_EQ(LoggerExit(), 0) << Errors();
    ASSERT_TRUE(subscriber.WaitFor([&](const auto &m) { return LastStatusOffline(m, prefix); }));
    const auto rows = ReadCsv(dir / "csv");
    Record("rabbitmq", Tally(rows, subscriber.Messages(), prefix));
    EXPECT_EQ(CheckDelivery(rows, subscriber.Messages(), prefix), 0);
    EXPECT_EQ(Payloads(subscriber.Messages(), prefix + "/status"), (std::vector<std::string>{"online", "offline"}));
    // The version taken, said once.
    const std::string errors = Errors();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_NE(errors.find("speaks MQTT 3.1.1 only, which cannot report a message it refuses: a reading it does not "
                          "let in is lost without a word (it closed the connection on an MQTT 5 CONNECT)"),
              std::string::npos)
        << errors;
}

TEST_F(RabbitMq, ConnectsOverTls)
{
    Subscriber subscriber(node->Port(), prefix + "/#");
    StartSim();
    StartLogger({"--interval", "250ms", "--ticks", "2", "--mqtt",
                 "mqtts://lab@127.0.0.1:" + std::to_string(tlsPort) + "/" + prefix, "--mqtt-cafile",
                 (nodeDir / "meltrion-test-ca.pem").string()},
                {{"MELTRION_MQTT_PASSWORD", "lab-secret"}});
    ASSERT_EQ(LoggerExit(), 0) << Errors();
    ASSERT_TRUE(subscriber.WaitFor([&](const auto &m) { return LastStatusOffline(m, prefix); }));
    EXPECT_EQ(CheckDelivery(ReadCsv(dir / "csv"), subscriber.Messages(), prefix), 0);
}

TEST_F(RabbitMq, AUserRefusedTheStatusLosesTheStatusAndNoReading)
{
    Subscriber subscriber(node->Port(), prefix + "/#");
    StartSim();
    StartLoggerAs(kNoStatus, node->Port(), {"--ticks", "8"});
    EXPECT_EQ(LoggerExit(), 0) << "every reading reached the broker";
    const auto rows = ReadCsv(dir / "csv");
    ASSERT_TRUE(subscriber.WaitFor([&](const auto &m) { return Tally(rows, m, prefix).lost == 0; })) << Errors();
    const Delivery delivery = Record("rabbitmq status refused", Tally(rows, subscriber.Messages(), prefix));
    EXPECT_EQ(delivery.sent, 16u);
    EXPECT_EQ(CheckDelivery(rows, subscriber.Messages(), prefix), static_cast<int>(delivery.duplicates));
    const std::string errors = Errors();
    EXPECT_NE(errors.find("refused a message on " + prefix + "/status: the connection ended 3 times with it alone in "
                          "flight; no status goes from now on"),
              std::string::npos)
        << errors;
    EXPECT_EQ(errors.find("refused a message on " + prefix + "/voltage"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("refused a message on " + prefix + "/current"), std::string::npos) << errors;
    std::cout << errors;
}

TEST_F(RabbitMq, AUserAllowedNothingIsSaidOnceAndWhatNeverArrivedIsCounted)
{
    Subscriber subscriber(node->Port(), prefix + "/#");
    StartSim();
    StartLoggerAs(kNothing, node->Port(), {});
    ASSERT_TRUE(WaitForError("has acknowledged none of the", 40s)) << Errors();
    logger->Signal(SIGTERM);
    std::cout << Errors();
    EXPECT_EQ(LoggerExit(), 1);
    const auto rows = ReadCsv(dir / "csv");
    const Delivery delivery = Record("rabbitmq nothing allowed", Tally(rows, subscriber.Messages(), prefix));
    EXPECT_EQ(delivery.received, 0u);
    const std::string errors = Errors();
    EXPECT_EQ(CountBefore(errors, "s: it takes no messages from this user, or it is overloaded"), 10u) << errors;
    const auto never = CountBefore(errors, "messages never reached the MQTT broker");
    ASSERT_TRUE(never) << errors;
    EXPECT_EQ(*never, rows.size()) << errors;
}

TEST_F(RabbitMq, NoReadingLostOverAnOutage)
{
    Relay relay(dir, node->Port());
    relay.Start();
    Subscriber subscriber(node->Port(), prefix + "/#");
    StartSim();
    StartLoggerAs(kLab, relay.Port(), {});
    ASSERT_TRUE(subscriber.WaitFor([&](const auto &m) { return CountOn(m, prefix + "/voltage") >= 4; }));
    relay.Cut();
    ASSERT_TRUE(WaitForError("lost: "));
    WaitForRows(ReadCsv(dir / "csv").size() + 8);
    relay.Start();
    ASSERT_TRUE(WaitForError("is back"));
    const std::size_t logged = ReadCsv(dir / "csv").size();
    ASSERT_TRUE(subscriber.WaitFor([&](const auto &m) { return Tally(ReadCsv(dir / "csv"), m, prefix).received >= logged; }));
    logger->Signal(SIGTERM);
    ASSERT_EQ(LoggerExit(), 0) << Errors();
    ASSERT_TRUE(subscriber.WaitFor([&](const auto &m) { return LastStatusOffline(m, prefix); }));
    const auto rows = ReadCsv(dir / "csv");
    const Delivery delivery = Record("rabbitmq outage", Tally(rows, subscriber.Messages(), prefix));
    EXPECT_EQ(delivery.lost, 0u);
    CheckDelivery(rows, subscriber.Messages(), prefix);
}

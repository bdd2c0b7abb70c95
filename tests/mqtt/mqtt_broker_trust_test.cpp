// What the broker refuses, and a broker that says nothing, told plainly; the prefixes no broker
// would take and a password in the URL refused before any connection; the queue going out
// after an outage at a pace a slow subscriber keeps up with.

#include <gtest/gtest.h>

#include <csignal>

#include "tests/mqtt/logger_fixture.h"

namespace {

std::size_t Occurrences(const std::string &text, const std::string &part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::string Address(int port)
{
    return "MQTT broker 127.0.0.1:" + std::to_string(port);
}

}  // namespace

TEST_F(MqttLogger, ReadingsTheBrokerDeniesAreSaidOnceCountedAndEndInStatusOne)
{
    // The logger's listener lets it publish all but the voltage; the subscriber's reads all.
    std::ofstream(dir / "acl") << "topic write " << Prefix << "/current\ntopic write " << Prefix
                               << "/error\ntopic write " << Prefix << "/status\n";
    const int loggerPort = FreeLoopbackPort();
    Broker broker(dir, "listener " + std::to_string(loggerPort) + " 127.0.0.1\nallow_anonymous true\nacl_file " +
                           (dir / "acl").string() + "\n");
    broker.Start();
    ASSERT_TRUE(Listening(loggerPort));
    Subscriber subscriber(broker.Port(), Prefix + "/#");
    StartSim();
    StartLogger({"--interval", "250ms", "--ticks", "6", "--mqtt", Url(loggerPort)});
    const int status = LoggerExit();
    ASSERT_TRUE(subscriber.WaitFor([](const auto &m) { return Has(m, Prefix + "/status", "offline"); }));
    const auto rows = ReadCsv(dir / "csv");
    const Delivery delivery = Record("denied", Tally(rows, subscriber.Messages(), Prefix));

    EXPECT_EQ(status, 1) << "readings never reached the broker";
    const std::string errors = Errors();
    EXPECT_EQ(Occurrences(errors, "refused a message on"), 1u) << errors;
    EXPECT_NE(errors.find(Address(loggerPort) + " refused a message on " + Prefix + "/voltage: Not authorized"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("6 messages were refused by the " + Address(loggerPort)), std::string::npos) << errors;
    EXPECT_EQ(delivery.lost, 6u) << "the voltage, and only that";
    EXPECT_EQ(CountOn(subscriber.Messages(), Prefix + "/current"), 6u);
}

TEST_F(MqttLogger, ABrokerOfMqtt311OnlyTakesEveryReadingAndTheStartSaysItCannotReportDenials)
{
    AedesBroker aedes(dir);
    Subscriber subscriber(aedes.Port(), Prefix + "/#");
    StartSim();
    StartLogger({"--interval", "250ms", "--ticks", "6", "--mqtt", Url(aedes.Port())});
    ASSERT_EQ(LoggerExit(), 0) << Errors();
    ASSERT_TRUE(subscriber.WaitFor([](const auto &m) { return Has(m, Prefix + "/status", "offline"); }));
    const auto rows = ReadCsv(dir / "csv");
    Record("mqtt-3.1.1", Tally(rows, subscriber.Messages(), Prefix));
    EXPECT_EQ(CheckDelivery(rows, subscriber.Messages(), Prefix), 0);
    EXPECT_EQ(Occurrences(Errors(), "\n"), 1u) << Errors();
    EXPECT_NE(Errors().find(Address(aedes.Port()) + " speaks MQTT 3.1.1 only, which cannot report a message it refuses"),
              std::string::npos)
        << Errors();
}

TEST_F(MqttLogger, AMessageTheBrokerRefusesByHangingUpIsDroppedAndTheRestGoOn)
{
    AedesBroker aedes(dir, "^" + Prefix + "/voltage .*\"x\":2,");
    Subscriber subscriber(aedes.Port(), Prefix + "/#");
    StartSim();
    StartLogger({"--interval", "250ms", "--ticks", "8", "--mqtt", Url(aedes.Port())});
    const int status = LoggerExit();
    EXPECT_TRUE(subscriber.WaitFor([](const auto &m) {
        return LastStatusOffline(m) && CountOn(m, Prefix + "/current") >= 8;
    })) << "the current readings behind the refused one";
    const auto rows = ReadCsv(dir / "csv");
    const Delivery delivery = Record("refused by hanging up", Tally(rows, subscriber.Messages(), Prefix));

    EXPECT_EQ(status, 1);
    const std::string errors = Errors();
    EXPECT_NE(errors.find(Address(aedes.Port()) + " refused a message on " + Prefix +
                          "/voltage: the connection ended 3 times with it alone in flight; it is dropped"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("1 messages were refused by the " + Address(aedes.Port())), std::string::npos) << errors;
    EXPECT_EQ(delivery.lost, 1u);
    // Everything else, in order.
    std::vector<CsvRow> others;
    for (const CsvRow &row : rows)
        if (row.series != "voltage" || row.x != 2)
            others.push_back(row);
    CheckDelivery(others, subscriber.Messages(), Prefix);
}

TEST_F(MqttLogger, ABrokerHangingUpOnEveryMessageOfATopicCostsThatTopicOnly)
{
    AedesBroker aedes(dir, "^" + Prefix + "/voltage ");
    Subscriber subscriber(aedes.Port(), Prefix + "/#");
    StartSim();
    StartLogger({"--interval", "250ms", "--ticks", "8", "--mqtt", Url(aedes.Port())});
    const int status = LoggerExit();
    EXPECT_TRUE(subscriber.WaitFor([](const auto &m) { return CountOn(m, Prefix + "/current") >= 8; }));
    const auto rows = ReadCsv(dir / "csv");
    const Delivery delivery = Record("a topic refused by hanging up", Tally(rows, subscriber.Messages(), Prefix));

    EXPECT_EQ(status, 1);
    const std::string errors = Errors();
    EXPECT_EQ(Occurrences(errors, "refused a message on"), 1u) << errors;
    EXPECT_NE(errors.find(Address(aedes.Port()) + " refused a message on " + Prefix + "/voltage: "), std::string::npos)
        << errors;
    EXPECT_NE(errors.find("8 messages were refused by the " + Address(aedes.Port())), std::string::npos) << errors;
    EXPECT_EQ(delivery.lost, 8u) << "the voltage readings, and only those";
    std::vector<CsvRow> current;
    for (const CsvRow &row : rows)
        if (row.series == "current")
            current.push_back(row);
    EXPECT_EQ(current.size(), 8u);
    EXPECT_EQ(CountOn(subscriber.Messages(), Prefix + "/current"), 8u);
}

TEST_F(MqttLogger, ABrokerThatNeverAnswersIsSaidInPlainWords)
{
    SilentListener silent;
    StartSim();
    StartLogger({"--interval", "250ms", "--ticks", "2", "--mqtt", Url(silent.Port())});
    EXPECT_EQ(LoggerExit(), 1);
    EXPECT_EQ(silent.Connections(), 1);
    EXPECT_NE(Errors().find(Address(silent.Port()) + ": the broker did not answer within 10 s."), std::string::npos)
        << Errors();
}

TEST_F(MqttLogger, APartitionIsSaidInPlainWordsAndNoReadingIsLost)
{
    StartBehindRelay({});
    ASSERT_TRUE(subscriber->WaitFor([](const auto &m) { return CountOn(m, Prefix + "/voltage") >= 4; }));
    relay->Pause();
    EXPECT_TRUE(WaitForError("lost: the broker did not answer within 10 s; readings wait in memory")) << Errors();
    relay->Resume();
    ASSERT_TRUE(WaitForError("is back"));
    const std::size_t logged = ReadCsv(dir / "csv").size();
    ASSERT_TRUE(subscriber->WaitFor([&](const auto &m) {
        return CountOn(m, Prefix + "/voltage") + CountOn(m, Prefix + "/current") >= logged + 4;
    }));
    logger->Signal(SIGTERM);
    ASSERT_EQ(LoggerExit(), 0) << Errors();
    ASSERT_TRUE(subscriber->WaitFor([&](const auto &m) {
        return Tally(ReadCsv(dir / "csv"), m, Prefix).lost == 0 && LastStatusOffline(m);
    }));
    Record("partition", Tally(ReadCsv(dir / "csv"), subscriber->Messages(), Prefix));
    CheckDelivery(ReadCsv(dir / "csv"), subscriber->Messages(), Prefix);
}

TEST_F(MqttLogger, APacedFlushKeepsASlowSubscribersBrokerQueueFromOverflowing)
{
    // Mosquitto holds 20 messages in flight to the subscriber and here 10 more queued for it; the
    // subscriber takes 20 a second. An outage piles up some 50 readings; sent at once they
    // would overflow that queue.
    StartBehindRelay({"--mqtt-rate", "10"}, "max_queued_messages 10\n", 50ms);
    ASSERT_TRUE(subscriber->WaitFor([](const auto &m) { return CountOn(m, Prefix + "/voltage") >= 2; }));
    relay->Cut();
    const std::size_t beforeCut = ReadCsv(dir / "csv").size();
    WaitForRows(beforeCut + 48);
    relay->Start();
    ASSERT_TRUE(WaitForError("is back"));
    const std::size_t logged = ReadCsv(dir / "csv").size();
    EXPECT_GE(logged - beforeCut, 40u) << "the outage piled up enough to overflow the queue unpaced";
    ASSERT_TRUE(subscriber->WaitFor([&](const auto &m) {
        return CountOn(m, Prefix + "/voltage") + CountOn(m, Prefix + "/current") >= logged;
    }));
    logger->Signal(SIGTERM);
    ASSERT_EQ(LoggerExit(), 0) << Errors();
    ASSERT_TRUE(subscriber->WaitFor([&](const auto &m) { return LastStatusOffline(m); }));
    const Delivery delivery = Record("paced flush", Tally(ReadCsv(dir / "csv"), subscriber->Messages(), Prefix));
    EXPECT_EQ(delivery.lost, 0u);
}

TEST_F(MqttLogger, APrefixNoBrokerWouldTakeIsAUsageErrorBeforeAnyConnection)
{
    SilentListener listener;
    const std::string broker = "mqtt://127.0.0.1:" + std::to_string(listener.Port());
    std::string levels;
    for (int i = 0; i < 300; ++i)
        levels += "/a";
    struct Case {
        std::string url;
        std::string port;  // empty: a good one
        std::string fault;
    };
    const Case cases[] = {
        {broker + "/lab/\xff", "", "not valid UTF-8 (byte 0xFF at 4)"},
        {broker + "/lab/a\tb", "", "control character U+0009"},
        {broker + "/" + std::string(70'000, 'a'), "", "70000 bytes long"},
        {broker + "/lab" + levels, "", "301 levels"},
        {broker, Link() + "\xff", "the default topic prefix, from the host name and PORT, will not do: the topic prefix is "
                                  "not valid UTF-8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        StartLogger({"--ticks", "1", "--mqtt", c.url}, {}, c.port);
        EXPECT_EQ(LoggerExit(), 2);
        EXPECT_NE(Errors().find(c.fault), std::string::npos) << Errors().substr(0, 300);
    }
    EXPECT_EQ(listener.Connections(), 0);
}

TEST_F(MqttLogger, APasswordInTheUrlIsRefusedAndNeverShown)
{
    StartLogger({"--mqtt", "mqtt://bench3:s3cret@127.0.0.1/lab"});
    EXPECT_EQ(LoggerExit(), 2);
    EXPECT_NE(Errors().find("'mqtt://bench3:***@127.0.0.1/lab': it holds a password"), std::string::npos) << Errors();
    EXPECT_EQ(Errors().find("s3cret"), std::string::npos) << Errors();
}

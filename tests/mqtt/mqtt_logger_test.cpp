#include <gtest/gtest.h>

#include <csignal>

#include "tests/mqtt/logger_fixture.h"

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
    Record("mqtt-5", Tally(rows, messages, Prefix));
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
    ASSERT_TRUE(WaitForError("lost: "));
    WaitForRows(ReadCsv(dir / "csv").size() + 8);  // readings that wait for the broker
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
    WaitForRows(ReadCsv(dir / "csv").size() + 8);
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
        return LastStatusOffline(m) && m.size() > from;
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
    const std::size_t beforeCut = ReadCsv(dir / "csv").size();
    relay->Cut();
    // More readings than the queue holds, and then some.
    ASSERT_TRUE(WaitForError("lost: "));
    WaitForRows(beforeCut + 12);
    const std::size_t from = subscriber->Messages().size();
    relay->Start();
    ASSERT_TRUE(subscriber->WaitFor([&](const auto &m) { return Has(m, Prefix + "/status", "online", from); }));
    ASSERT_TRUE(subscriber->WaitFor([&](const auto &m) { return CountOn(m, Prefix + "/voltage") >= 4 + from / 2; }));
    logger->Signal(SIGTERM);
    EXPECT_EQ(LoggerExit(), 1) << "readings were lost";

    const std::string errors = Errors();
    const auto count = CountBefore(errors, "messages were dropped from the full MQTT queue");
    ASSERT_TRUE(count) << errors;
    EXPECT_NE(errors.find("MQTT queue full (3 messages)"), std::string::npos) << errors;
    const auto rows = ReadCsv(dir / "csv");
    const auto messages = subscriber->Messages();
    std::size_t delivered = 0;
    for (const CsvRow &row : rows) {
        const std::string payload = "{\"time\":\"" + row.time + "\",\"x\":" + std::to_string(row.x) + ",\"y\":" + row.y +
                                    ",\"unit\":\"" + (row.series == "voltage" ? "V" : "A") + "\"}";
        delivered += Has(messages, Prefix + "/" + row.series, payload);
    }
    // Every missing reading is in the count. The count may hold one or two more: a reading
    // that reached the broker just before the cut, whose acknowledgement the cut swallowed, is
    // one the logger still holds and may drop.
    const std::size_t missing = rows.size() - delivered;
    EXPECT_GT(missing, 0u);
    EXPECT_LE(missing, *count);
    EXPECT_LE(*count, missing + 2);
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
                                  ": Not authorized."),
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
    MakeCa(dir, "meltrion-test-ca");
    MakeServerCertificate(dir, "server", "DNS:localhost,IP:127.0.0.1", "meltrion-test-ca");
    const std::string d = dir.string();
    const int tlsPort = FreeLoopbackPort();
    Broker broker(dir, TlsListener(dir, tlsPort, "server"));
    broker.Start();
    ASSERT_TRUE(Listening(tlsPort));
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    // Without a prefix in the URL the topics name the machine and the port.
    const std::string prefix = std::string("meltrion/") + host + "/psu";
    Subscriber subscriber(broker.Port(), prefix + "/#");
    StartSim();
    // The address the broker listens on, whatever the resolver makes of localhost.
    const std::string url = "mqtts://127.0.0.1:" + std::to_string(tlsPort);

    StartLogger({"--interval", "250ms", "--ticks", "2", "--quiet", "--mqtt", url, "--mqtt-cafile", d + "/meltrion-test-ca.pem"});
    ASSERT_EQ(LoggerExit(), 0) << Errors();
    EXPECT_EQ(Slurp(dir / "csv"), "") << "--quiet";
    ASSERT_TRUE(subscriber.WaitFor([&](const auto &m) { return Has(m, prefix + "/status", "offline"); }));
    EXPECT_EQ(CountOn(subscriber.Messages(), prefix + "/voltage"), 2u);
    EXPECT_EQ(CountOn(subscriber.Messages(), prefix + "/current"), 2u);

    // The system's CA store knows nothing of this authority.
    StartLogger({"--interval", "250ms", "--ticks", "2", "--mqtt", url});
    EXPECT_EQ(LoggerExit(), 1);
    EXPECT_NE(Errors().find("TLS: the broker's certificate comes from the CA \"meltrion-test-ca\", which is not in "
                            "the system's CA store."),
              std::string::npos)
        << Errors();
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
    // The broker may still be passing on the last readings when the logger has gone.
    ASSERT_TRUE(subscriber.WaitFor([](const auto &m) { return Has(m, Prefix + "/status", "offline"); }));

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
    ASSERT_TRUE(WaitForError("lost: "));
    logger->Signal(SIGTERM);
    EXPECT_EQ(LoggerExit(), 1);
    const std::string errors = Errors();
    const auto count = CountBefore(errors, "messages never reached the MQTT broker");
    ASSERT_TRUE(count) << errors;
    const std::size_t delivered = CountOn(subscriber->Messages(), Prefix + "/voltage") +
                                  CountOn(subscriber->Messages(), Prefix + "/current");
    // As with a full queue, a reading whose acknowledgement the cut swallowed counts as not
    // delivered although it was.
    const std::size_t logged = ReadCsv(dir / "csv").size();
    EXPECT_GE(delivered + *count, logged);
    EXPECT_LE(delivered + *count, logged + 2);
}

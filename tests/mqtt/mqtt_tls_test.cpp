// TLS that fails, said as the check that failed; a URL whose scheme is not the port's; a
// broker on 127.0.0.1 only reached by a name whose first address is ::1.

#include <gtest/gtest.h>

#include "tests/mqtt/logger_fixture.h"

// Runs the logger once per case against one broker with three TLS listeners and a plain port. Each
// run must exit with 1 and leave a single line naming the reason.
TEST_F(MqttLogger, TlsFailuresSayWhichCheckFailedAndAWrongSchemeSaysSo)
{
    MakeCa(dir, "meltrion-test-ca");
    MakeCa(dir, "another-ca");
    MakeServerCertificate(dir, "server", "DNS:localhost,IP:127.0.0.1", "meltrion-test-ca");
    MakeServerCertificate(dir, "elsewhere", "DNS:broker.other,DNS:*.lab.example", "meltrion-test-ca");
    MakeServerCertificate(dir, "expired", "IP:127.0.0.1", "meltrion-test-ca", 0);
    // Taken after the certificate is made, so a wait counted from here cannot end too early.
    // Certificate times are whole seconds, and 1100 ms is enough to leave the second in which the
    // certificate ends.
    const auto expiredAt = std::chrono::steady_clock::now();
    const int good = FreeLoopbackPort();
    const int other = FreeLoopbackPort();
    const int expired = FreeLoopbackPort();
    Broker broker(dir, TlsListener(dir, good, "server") + TlsListener(dir, other, "elsewhere") +
                           TlsListener(dir, expired, "expired"));
    broker.Start();
    for (const int port : {good, other, expired})
        ASSERT_TRUE(Listening(port));
    StartSim();
    const std::string ca = (dir / "meltrion-test-ca.pem").string();
    const std::string anotherCa = (dir / "another-ca.pem").string();
    const auto url = [](const std::string &scheme, int port) { return scheme + "://127.0.0.1:" + std::to_string(port); };

    // An empty `caFile` leaves the option off the command line. `said` is searched for as a part
    // of the output, so the expired case can stop before the date, which differs from run to run.
    struct Case {
        std::string name;
        std::string url;
        std::string caFile;
        std::string said;
    };
    const Case cases[] = {
        {"wrong CA", url("mqtts", good), anotherCa,
         "TLS: the broker's certificate comes from the CA \"meltrion-test-ca\", which is not in the CA file " + anotherCa + "."},
        {"wrong name", url("mqtts", other), ca,
         "TLS: the broker's certificate is not for 127.0.0.1: it names broker.other, *.lab.example."},
        {"TLS URL, plain port", url("mqtts", broker.Port()), ca,
         "port " + std::to_string(broker.Port()) + " speaks MQTT without TLS: use an mqtt:// URL."},
        {"plain URL, TLS port", url("mqtt", good), "",
         "port " + std::to_string(good) + " speaks TLS: use an mqtts:// URL."},
        {"expired", url("mqtts", expired), ca, "TLS: the broker's certificate expired on "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.name == "expired")  // its end is the second it was made in
            std::this_thread::sleep_until(expiredAt + 1100ms);
        std::vector<std::string> args = {"--interval", "250ms", "--ticks", "1", "--mqtt", c.url};
        if (!c.caFile.empty())
            args.insert(args.end(), {"--mqtt-cafile", c.caFile});
        StartLogger(args);
        EXPECT_EQ(LoggerExit(), 1);
        const std::string errors = Errors();
        std::cout << c.name << ": " << errors;
        EXPECT_NE(errors.find("MQTT broker 127.0.0.1:"), std::string::npos) << errors;
        EXPECT_NE(errors.find(c.said), std::string::npos) << errors;
        // One newline means one message: a failed check must not be followed by a second report or
        // by retries that each print a line.
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
}

TEST_F(MqttLogger, ABrokerOnIpv4OnlyIsReachedByANameWhoseFirstAddressIsIpv6)
{
    // A private mount namespace with a hosts file of its own, as a stock Debian has it.
    std::ofstream(dir / "hosts") << "::1 localhost\n127.0.0.1 localhost\n";
    // With `sh -c`, the first word after the script becomes `$0`, here the hosts file, and the
    // words appended later become `$@`, the command to run. `exec` puts that command in the
    // shell's place, so its exit status is the one the test sees.
    const std::vector<std::string> inNamespace = {UNSHARE_PATH, "-m", "--propagation", "private", "/bin/sh", "-c",
                                                  "mount --bind \"$0\" /etc/hosts && exec \"$@\"", (dir / "hosts").string()};
    {
        std::vector<std::string> argv = inNamespace;
        argv.insert(argv.end(), {"/usr/bin/getent", "ahosts", "localhost"});
        ChildProcess::Setup setup;
        setup.stdoutFile = (dir / "getent").string();
        ChildProcess getent(argv, setup);
        // The `&&` in the script makes a failed mount end with a nonzero status too, so this
        // covers both a refused namespace and a refused mount.
        if (getent.Wait(10s) != 0)
            GTEST_SKIP() << "no private mount namespace with a hosts file of its own here (it takes root)";
        if (!Slurp(dir / "getent").starts_with("::1 "))
            GTEST_SKIP() << "the resolver does not put ::1 first for localhost: " << Slurp(dir / "getent");
    }
    MakeCa(dir, "meltrion-test-ca");
    // The certificate has no IP entry. The TLS run can therefore succeed only if the name from the
    // URL is checked, not the address that was reached in the end.
    MakeServerCertificate(dir, "server", "DNS:localhost", "meltrion-test-ca");
    const int tlsPort = FreeLoopbackPort();
    Broker broker(dir, TlsListener(dir, tlsPort, "server"));
    broker.Start();
    ASSERT_TRUE(Listening(tlsPort));
    // Created before the runs because its constructor returns only once the subscription is
    // confirmed, so no reading is published too early to be seen.
    Subscriber subscriber(broker.Port(), Prefix + "/#");
    StartSim();

    // Plain and TLS, which checks the certificate against the name while it connects to an address.
    const std::vector<std::vector<std::string>> runs = {
        {"--mqtt", "mqtt://localhost:" + std::to_string(broker.Port()) + "/" + Prefix},
        {"--mqtt", "mqtts://localhost:" + std::to_string(tlsPort) + "/" + Prefix, "--mqtt-cafile",
         (dir / "meltrion-test-ca.pem").string()},
    };
    for (const auto &options : runs) {
        SCOPED_TRACE(options[1]);
        std::vector<std::string> argv = inNamespace;
        argv.insert(argv.end(), {MELTRION_LOG_PATH, "--interval", "250ms", "--ticks", "2"});
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(Link());
        ChildProcess::Setup setup;
        setup.stdoutFile = (dir / "csv").string();
        setup.stderrFile = (dir / "err").string();
        logger = std::make_unique<ChildProcess>(argv, setup);
        EXPECT_EQ(LoggerExit(), 0) << Errors();
        // The refused attempt on ::1 must stay silent when the next address works.
        EXPECT_EQ(Errors(), "");
    }
    // Two runs of two ticks give 4 voltage messages. They reach the subscriber on its own
    // connection, possibly after the logger has exited, hence the wait.
    EXPECT_TRUE(subscriber.WaitFor([](const auto &m) { return CountOn(m, Prefix + "/voltage") >= 4; }))
        << "two readings from each run";
}

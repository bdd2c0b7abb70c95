#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "tests/mqtt/broker.h"
#include "tests/mqtt/logger_fixture.h"
#include "tools/meltrion-log/mqtt_publisher.h"

using namespace std::chrono_literals;

namespace {

MqttSettings SettingsFor(int port)
{
    MqttSettings settings;
    settings.url.host = "127.0.0.1";
    settings.url.port = port;
    settings.prefix = Prefix;
    return settings;
}

// Every descriptor the process may still open taken, until it goes.
class DescriptorsExhausted {
public:
    DescriptorsExhausted()
    {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit low = saved_;
        low.rlim_cur = 256;
        setrlimit(RLIMIT_NOFILE, &low);
        for (int fd; (fd = dup(STDERR_FILENO)) >= 0;)
            taken_.push_back(fd);
    }
    ~DescriptorsExhausted()
    {
        for (const int fd : taken_)
            close(fd);
        setrlimit(RLIMIT_NOFILE, &saved_);
    }

private:
    rlimit saved_{};
    std::vector<int> taken_;
};

// A scratch folder of the test's own, and the broker's log shown when a case fails.
class Publisher : public MqttLogger {};

}  // namespace

// The end's count holds on a second call, as a caller that asks again gets it: here the one
// reading published after the broker went away, which never reached it.
TEST_F(Publisher, FinishTwiceGivesTheSameCount)
{
    Broker broker(dir);
    broker.Start();
    MqttPublisher publisher(SettingsFor(broker.Port()));
    broker.Kill();
    publisher.publish({"2026-12-26T03:00:00.000Z", "voltage", 0, 12.0f});
    const std::size_t lost = publisher.finish(200ms);
    EXPECT_EQ(lost, 1u);
    EXPECT_EQ(publisher.finish(200ms), lost);
}

// Without a descriptor for its wake-up event the publisher cannot start, and says why in the
// system's words, before it tries any broker.
TEST_F(Publisher, StartWithoutDescriptorsSaysSo)
{
    const MqttSettings settings = SettingsFor(FreeLoopbackPort());
    std::exception_ptr failure;
    {
        const DescriptorsExhausted exhausted;
        try {
            MqttPublisher publisher(settings);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Looked at with descriptors to spare: the sanitizers' own checks of an object need one.
    ASSERT_TRUE(failure) << "started";
    try {
        std::rethrow_exception(failure);
    } catch (const EMqttStart &e) {
        EXPECT_STREQ(e.what(), "MQTT publisher: unable to make its wake-up event: Too many open files");
    }
}

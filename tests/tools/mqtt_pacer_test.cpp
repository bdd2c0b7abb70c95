#include <gtest/gtest.h>

#include <stdexcept>

#include "tools/meltrion-log/mqtt_pacer.h"

using namespace std::chrono_literals;

// At 100 a second: a burst of three after a quiet spell, then one every 10 ms.
TEST(Pacer, SpacesMessagesAfterABurst)
{
    Pacer pacer(100);
    const auto start = Pacer::Clock::now();
    EXPECT_EQ(pacer.allowance(start), 3u);
    pacer.spend(3);
    EXPECT_EQ(pacer.allowance(start), 0u);
    EXPECT_EQ(pacer.next(), start + 10ms);
    EXPECT_EQ(pacer.allowance(start + 10ms), 1u);
    EXPECT_EQ(pacer.allowance(start + 1s), 3u);
}

// A rate is a count of messages a second; none or fewer cannot space anything.
TEST(Pacer, RefusesARateBelowOne)
{
    for (const int rate : {0, -1, -100}) {
        try {
            Pacer pacer(rate);
            ADD_FAILURE() << "rate " << rate << " taken";
        } catch (const std::invalid_argument &e) {
            EXPECT_STREQ(e.what(), ("MQTT rate " + std::to_string(rate) + ": not a number of messages a second above 0").c_str());
        }
    }
}

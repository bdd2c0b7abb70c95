#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/meltrion-log/command_line.h"
#include "tools/meltrion-log/interval.h"
#include "tools/meltrion-log/mqtt_queue.h"
#include "tools/meltrion-log/mqtt_topic.h"
#include "tools/meltrion-log/mqtt_url.h"
#include "tools/meltrion-log/tick_schedule.h"

namespace {

using std::chrono::milliseconds;

struct IntervalCase {
    const char *text;
    std::optional<long long> ms;
    IntervalFault fault = IntervalFault::None;
};

class Intervals : public testing::TestWithParam<IntervalCase> {};

TEST_P(Intervals, ParseToMillisecondsOrSayWhyNot)
{
    const ParsedInterval parsed = parseInterval(GetParam().text);
    EXPECT_EQ(parsed.fault, GetParam().fault) << GetParam().text;
    ASSERT_EQ(parsed.length.has_value(), GetParam().ms.has_value()) << GetParam().text;
    if (parsed.length) {
        EXPECT_EQ(parsed.length->count(), *GetParam().ms);
    }
}

constexpr IntervalFault kShort = IntervalFault::TooShort;
constexpr IntervalFault kLong = IntervalFault::TooLong;
constexpr IntervalFault kMalformed = IntervalFault::NotADuration;

INSTANTIATE_TEST_SUITE_P(Table, Intervals, testing::Values(
    IntervalCase{"1s", 1000}, IntervalCase{"10s", 10'000}, IntervalCase{"1min", 60'000},
    IntervalCase{"250ms", 250}, IntervalCase{"1.5s", 1500}, IntervalCase{".25s", 250},
    IntervalCase{"2h", 7'200'000}, IntervalCase{"0.5min", 30'000}, IntervalCase{"24h", 86'400'000},
    IntervalCase{"250.4ms", 250}, IntervalCase{"0.2505s", 251}, IntervalCase{"0000000000000000000001s", 1000},
    IntervalCase{"249ms", std::nullopt, kShort}, IntervalCase{"0.2s", std::nullopt, kShort},
    IntervalCase{"249.5ms", std::nullopt, kShort}, IntervalCase{"249.99999999ms", std::nullopt, kShort},
    IntervalCase{"0.2499s", std::nullopt, kShort}, IntervalCase{"0s", std::nullopt, kShort},
    IntervalCase{"24.0000001h", std::nullopt, kLong}, IntervalCase{"1441min", std::nullopt, kLong},
    IntervalCase{"99999999999999s", std::nullopt, kLong},
    IntervalCase{"99999999999999999999h", std::nullopt, kLong},
    IntervalCase{"1", std::nullopt, kMalformed}, IntervalCase{"s", std::nullopt, kMalformed},
    IntervalCase{"1 s", std::nullopt, kMalformed}, IntervalCase{"-1s", std::nullopt, kMalformed},
    IntervalCase{"1sec", std::nullopt, kMalformed}, IntervalCase{"", std::nullopt, kMalformed},
    IntervalCase{".s", std::nullopt, kMalformed}, IntervalCase{"1e3ms", std::nullopt, kMalformed}));

TEST(Intervals, TheHelpNamesEveryUnitAndBothBounds)
{
    const std::string help = kLoggerUsage;
    EXPECT_NE(help.find(kIntervalUnits), std::string::npos);
    EXPECT_NE(help.find("from " + durationText(kShortestInterval) + " to " + durationText(kLongestInterval)),
              std::string::npos);
    const std::pair<const char *, const char *> units[] = {{"250ms", "ms"}, {"1s", "s"}, {"1min", "min"}, {"1h", "h"}};
    for (const auto &[interval, unit] : units) {
        EXPECT_TRUE(parseInterval(interval).length) << interval;
        EXPECT_NE(std::string(kIntervalUnits).find(unit), std::string::npos) << unit;
    }
}

struct CountCase {
    const char *text;
    std::optional<long long> count;
    CountFault fault = CountFault::None;
};

class TickCounts : public testing::TestWithParam<CountCase> {};

TEST_P(TickCounts, ParseAsWholeNumbersOfAtLeastOneOrSayWhyNot)
{
    EXPECT_EQ(parseCount(GetParam().text), GetParam().count) << GetParam().text;
    EXPECT_EQ(countFault(GetParam().text), GetParam().fault) << GetParam().text;
}

constexpr CountFault kNotANumber = CountFault::NotANumber;

INSTANTIATE_TEST_SUITE_P(Table, TickCounts, testing::Values(
    CountCase{"1", 1}, CountCase{"5", 5}, CountCase{"007", 7},
    CountCase{"9223372036854775807", 9223372036854775807LL},
    CountCase{"0", std::nullopt, CountFault::BelowOne}, CountCase{"-1", std::nullopt, CountFault::BelowOne},
    CountCase{"-99999999999999999999", std::nullopt, CountFault::BelowOne},
    CountCase{"9223372036854775808", std::nullopt, CountFault::TooLarge},
    CountCase{"99999999999999999999999", std::nullopt, CountFault::TooLarge},
    CountCase{"+1", std::nullopt, kNotANumber}, CountCase{"", std::nullopt, kNotANumber},
    CountCase{"1.5", std::nullopt, kNotANumber}, CountCase{"1e3", std::nullopt, kNotANumber},
    CountCase{" 1", std::nullopt, kNotANumber}, CountCase{"1 ", std::nullopt, kNotANumber},
    CountCase{"10x", std::nullopt, kNotANumber}, CountCase{"-", std::nullopt, kNotANumber}));

TEST(CommandLine, OptionsStandAnywhereAndDoubleDashEndsThem)
{
    const CommandLine line = parseCommandLine({"--ticks=3", "ttyUSB0", "--interval", "10s", "--mqtt-queue", "50",
                                               "--mqtt", "mqtts://lab@broker.lab/bench3", "--quiet"});
    ASSERT_EQ(line.error, "");
    EXPECT_EQ(line.options.ticks, 3);
    EXPECT_EQ(line.options.port, "ttyUSB0");
    EXPECT_EQ(line.options.interval, milliseconds(10'000));
    EXPECT_EQ(line.options.mqttQueue, 50u);
    EXPECT_TRUE(line.options.quiet);
    ASSERT_TRUE(line.options.mqtt);
    EXPECT_EQ(line.options.mqtt->host, "broker.lab");

    const CommandLine ended = parseCommandLine({"--ticks", "1", "--", "--help"});
    EXPECT_FALSE(ended.help);
    EXPECT_EQ(ended.options.port, "--help");
    EXPECT_TRUE(parseCommandLine({"--ticks", "0", "--help"}).help);
    EXPECT_TRUE(parseCommandLine({"ttyUSB0", "--version", "--bogus"}).version);
}

struct OptionCase {
    std::vector<std::string_view> args;
    std::string landed;  // where the values went, as Landed() shows them; or the usage error
};

// Every option's value in its own member, followed by another option, and none elsewhere.
std::string Landed(const CommandLine &line)
{
    if (!line.error.empty())
        return line.error;
    const LoggerOptions &o = line.options;
    return "ticks=" + std::to_string(o.ticks) + " queue=" + std::to_string(o.mqttQueue) +
           " rate=" + std::to_string(o.mqttRate) + " csv=" + o.csvFile + " password=" + o.mqttPasswordFile +
           " ca=" + o.mqttCaFile;
}

class Options : public testing::TestWithParam<OptionCase> {};

TEST_P(Options, EachValueLandsInItsOwnPlace)
{
    EXPECT_EQ(Landed(parseCommandLine(GetParam().args)), GetParam().landed);
}

INSTANTIATE_TEST_SUITE_P(Table, Options, testing::Values(
    OptionCase{{"--csv", "out.csv", "--ticks", "2", "tty"},
               "ticks=2 queue=100000 rate=100 csv=out.csv password= ca="},
    OptionCase{{"--mqtt-password-file", "pw", "--mqtt-queue", "9", "--mqtt", "mqtt://u@b", "tty"},
               "ticks=0 queue=9 rate=100 csv= password=pw ca="},
    OptionCase{{"--mqtt-cafile", "ca.pem", "--mqtt-rate", "7", "--mqtt", "mqtts://b", "tty"},
               "ticks=0 queue=100000 rate=7 csv= password= ca=ca.pem"},
    OptionCase{{"--something", "value", "tty"}, "unknown option '--something'"},
    OptionCase{{"tty", "--something=value"}, "unknown option '--something'"},
    OptionCase{{"--mqtt-cafile=", "--mqtt", "mqtts://b", "tty"}, "--mqtt-cafile: empty file name"},
    OptionCase{{"--quiet=yes", "--mqtt", "mqtt://b", "tty"}, "--quiet takes no value"}));

struct UrlCase {
    const char *text;
    bool tls;
    const char *user;
    const char *host;
    int port;
    const char *prefix;
};

class MqttUrls : public testing::TestWithParam<UrlCase> {};

TEST_P(MqttUrls, SplitIntoTheirParts)
{
    const UrlCase &c = GetParam();
    const MqttUrl url = parseMqttUrl(c.text);
    EXPECT_EQ(url.tls, c.tls);
    EXPECT_EQ(url.user, c.user);
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.prefix, c.prefix);
}

INSTANTIATE_TEST_SUITE_P(Table, MqttUrls, testing::Values(
    UrlCase{"mqtt://broker.lab:1883/lab/bench3", false, "", "broker.lab", 1883, "lab/bench3"},
    UrlCase{"mqtt://broker.lab", false, "", "broker.lab", 1883, ""},
    UrlCase{"mqtts://broker.lab", true, "", "broker.lab", 8883, ""},
    UrlCase{"mqtts://lab@broker.lab:9000/", true, "lab", "broker.lab", 9000, ""},
    UrlCase{"mqtt://[::1]:1884/a/b//", false, "", "::1", 1884, "a/b"},
    UrlCase{"mqtt://u@[fe80::1]", false, "u", "fe80::1", 1883, ""}));

TEST(MqttUrls, RefuseWhatCannotBeUsedAndSayWhy)
{
    const std::pair<const char *, const char *> cases[] = {
        {"mqtt://lab:secret@broker", "password"},
        {"mqtt://:secret@broker", "password"},
        {"http://broker", "neither with mqtt://"},
        {"mqtt://", "no host"},
        {"mqtt://user@:1883", "no host"},
        {"mqtt://broker:0", "port '0'"},
        {"mqtt://broker:65536", "port '65536'"},
        {"mqtt://broker:", "port ''"},
        {"mqtt://[::1", "no ']'"},
        {"mqtt://broker/lab/+", "wildcard"},
        {"mqtt://broker/lab/#", "wildcard"},
        {"mqtt://broker/$SYS", "'$'"},
        {"mqtt://lab:pa/ss@broker/lab", "password"},
    };
    for (const auto &[text, reason] : cases) {
        try {
            parseMqttUrl(text);
            ADD_FAILURE() << text << " was taken";
        } catch (const EMqttUrl &e) {
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << text << ": " << e.what();
        }
    }
}

TEST(MqttUrls, DefaultPrefixNamesHostAndPort)
{
    EXPECT_EQ(defaultTopicPrefix("bench3", "ttyUSB0"), "meltrion/bench3/ttyUSB0");
    EXPECT_EQ(defaultTopicPrefix("bench3", "/dev/ttyUSB0"), "meltrion/bench3/ttyUSB0");
    EXPECT_EQ(defaultTopicPrefix("bench3", "/dev/serial/by-id/usb-FTDI_A1"), "meltrion/bench3/usb-FTDI_A1");
    EXPECT_THROW(defaultTopicPrefix("bench3", "/tmp/psu#1"), EMqttUrl);
    EXPECT_THROW(defaultTopicPrefix("bench3", "/tmp/psu\xff"), EMqttUrl);
}

TEST(MqttUrls, APasswordIsMaskedWhereverItEnds)
{
    const std::pair<const char *, const char *> cases[] = {
        {"mqtt://bench3:s3cret@broker.lab/lab/bench3", "mqtt://bench3:***@broker.lab/lab/bench3"},
        {"mqtts://:s3cret@broker.lab", "mqtts://:***@broker.lab"},
        {"mqtt://bench3:s3:cr@t@broker.lab:1884", "mqtt://bench3:***@broker.lab:1884"},
        {"mqtt://bench3:s3/cret@broker.lab/lab", "mqtt://bench3:***@broker.lab/lab"},
        // No password: left as written.
        {"mqtt://bench3@broker.lab:1884/lab", "mqtt://bench3@broker.lab:1884/lab"},
        {"mqtt://broker.lab:1884/lab/a@b", "mqtt://broker.lab:1884/lab/a@b"},
        {"mqtt://broker.lab/lab:a@b", "mqtt://broker.lab/lab:a@b"},
    };
    for (const auto &[url, shown] : cases)
        EXPECT_EQ(maskedMqttUrl(url), shown);
    const CommandLine line = parseCommandLine({"--mqtt", "mqtt://bench3:s3cret@broker.lab/lab", "ttyUSB0"});
    EXPECT_NE(line.error.find("'mqtt://bench3:***@broker.lab/lab'"), std::string::npos) << line.error;
    EXPECT_EQ(line.error.find("s3cret"), std::string::npos) << line.error;
    const std::string longUrl = "mqtt://broker.lab/" + std::string(70'000, 'a');
    EXPECT_EQ(shownMqttUrl(longUrl), longUrl.substr(0, 100) + "... (70018 bytes)");
}

TEST(MqttTopics, APrefixIsTakenOnlyWithinMqttsRules)
{
    const std::string longest(65'535 - 8, 'a');
    std::string levels;
    for (int i = 0; i < 199; ++i)
        levels += "a/";
    levels += "a";
    const std::pair<std::string, const char *> cases[] = {
        {"lab/bench3", nullptr},
        {"lab/zasilacz-łódź/π", nullptr},
        {"lab/\U0001F50B", nullptr},
        {longest, nullptr},
        {levels.substr(0, levels.size() - 2), nullptr},
        {longest + "a", "bytes long"},
        {levels, "levels"},
        {"lab/\xff", "not valid UTF-8 (byte 0xFF at 4)"},
        {"lab/\xc3", "not valid UTF-8"},           // cut short
        {"lab/\xc0\xaf", "not valid UTF-8"},       // '/' in an overlong form
        {"lab/\xed\xa0\x80", "not valid UTF-8"},  // a surrogate
        {"lab/\xf4\x90\x80\x80", "not valid UTF-8"},  // beyond U+10FFFF
        {"lab/a\tb", "control character U+0009"},
        {std::string("lab/a\0b", 7), "control character U+0000"},
        {"lab/\u0085", "control character U+0085"},
        {"lab/+", "wildcard"},
        {"lab/#", "wildcard"},
        {"$SYS/lab", "'$'"},
    };
    for (const auto &[prefix, fault] : cases) {
        const auto found = topicPrefixFault(prefix);
        if (!fault)
            EXPECT_FALSE(found) << prefix.substr(0, 40) << ": " << *found;
        else if (!found)
            ADD_FAILURE() << prefix.substr(0, 40) << " was taken";
        else
            EXPECT_NE(found->find(fault), std::string::npos) << *found;
    }
}

// Hands over everything the queue lets go, numbering the messages from `firstId`; returns the
// payloads in the order sent.
std::vector<std::string> SendAll(MqttQueue &queue, int firstId, std::size_t inFlight = 100)
{
    std::vector<std::string> sent;
    queue.handOver(inFlight, 1000, [&](const MqttQueue::Message &m) {
        sent.push_back(m.payload);
        return MqttQueue::Handing{MqttQueue::Handing::InFlight, firstId++};
    });
    return sent;
}

TEST(MqttQueue, FullQueueDropsTheOldestWaitingAndCountsEachDropOnce)
{
    MqttQueue queue(3);
    std::vector<bool> firstDrops;
    for (const char *payload : {"a", "b", "c", "d", "e"})
        firstDrops.push_back(queue.push({"t", payload}));
    EXPECT_EQ(firstDrops, (std::vector<bool>{false, false, false, true, false}));
    EXPECT_EQ(queue.dropped(), 2u);
    EXPECT_EQ(queue.takeUnreportedDrops(), 2u);
    EXPECT_EQ(queue.takeUnreportedDrops(), 0u);
    EXPECT_EQ(SendAll(queue, 1), (std::vector<std::string>{"c", "d", "e"}));
}

TEST(MqttQueue, MessagesInFlightStayUntilAcknowledgedAndGoFirstAfterALoss)
{
    MqttQueue queue(2);
    queue.push({"t", "a"});
    queue.push({"t", "b"});
    EXPECT_EQ(SendAll(queue, 1, 2), (std::vector<std::string>{"a", "b"}));
    // Two in flight, and more than the bound waiting: only waiting ones drop.
    for (const char *payload : {"c", "d", "e"})
        queue.push({"t", payload});
    EXPECT_EQ(queue.size(), 4u);
    EXPECT_EQ(queue.dropped(), 1u);
    queue.acknowledge(2);
    queue.acknowledge(99);  // an id from an older connection changes nothing
    EXPECT_EQ(queue.size(), 3u);

    EXPECT_FALSE(queue.requeue(true, 2)) << "a's first try alone in flight";
    EXPECT_EQ(SendAll(queue, 10), (std::vector<std::string>{"a", "d", "e"}));
    for (int id : {10, 11, 12})
        queue.acknowledge(id);
    EXPECT_EQ(queue.size(), 0u);
}

TEST(MqttQueue, AFailedSendLeavesTheMessageWaiting)
{
    MqttQueue queue(5);
    queue.push({"t", "a"});
    queue.push({"t", "b"});
    int calls = 0;
    EXPECT_FALSE(queue.handOver(10, 10, [&](const MqttQueue::Message &) {
        return ++calls == 1 ? MqttQueue::Handing{MqttQueue::Handing::InFlight, 1}
                            : MqttQueue::Handing{MqttQueue::Handing::Failed};
    }));
    EXPECT_FALSE(queue.requeue(true, 2)) << "a's first try alone in flight";
    EXPECT_EQ(SendAll(queue, 1), (std::vector<std::string>{"a", "b"}));
}

TEST(MqttQueue, AMessageThatCanNeverGoLeavesAndTheRestGoOn)
{
    MqttQueue queue(5);
    for (const char *payload : {"a", "bad", "c"})
        queue.push({"t", payload});
    int id = 0;
    EXPECT_TRUE(queue.handOver(10, 10, [&](const MqttQueue::Message &m) {
        return m.payload == "bad" ? MqttQueue::Handing{MqttQueue::Handing::Dropped}
                                  : MqttQueue::Handing{MqttQueue::Handing::InFlight, ++id};
    }));
    EXPECT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue.inFlight(), 2u);
}

TEST(MqttQueue, AMessageAloneInFlightAtEachEndIsGivenUpAfterTheLastTry)
{
    MqttQueue queue(5);
    for (const char *payload : {"refused", "next"})
        queue.push({"t", payload});
    // Ends that were no try of its own: before the broker took the connection, or with others
    // in flight beside it.
    SendAll(queue, 1);
    EXPECT_FALSE(queue.requeue(true, 2));
    EXPECT_EQ(SendAll(queue, 3, 1), (std::vector<std::string>{"refused"}));
    EXPECT_FALSE(queue.requeue(false, 2));

    EXPECT_EQ(SendAll(queue, 4, 1), (std::vector<std::string>{"refused"}));
    EXPECT_FALSE(queue.requeue(true, 2));
    EXPECT_EQ(SendAll(queue, 5, 1), (std::vector<std::string>{"refused"}));
    const auto given = queue.requeue(true, 2);
    ASSERT_TRUE(given);
    EXPECT_EQ(given->payload, "refused");
    EXPECT_EQ(SendAll(queue, 6), (std::vector<std::string>{"next"}));
}

TEST(MqttQueue, SuspectsGoAloneAndARefusedTopicWaitsForTheOthersAndHasOneTry)
{
    MqttQueue queue(10);
    for (const char *payload : {"v1", "c1", "v2", "c2"})
        queue.push({payload[0] == 'v' ? "voltage" : "current", payload});
    const auto refused = [](const std::string &topic) { return topic == "voltage"; };
    // Four in flight at a hang-up: each is suspect, and goes alone.
    EXPECT_EQ(SendAll(queue, 1), (std::vector<std::string>{"v1", "c1", "v2", "c2"}));
    EXPECT_FALSE(queue.requeue(true, 3));
    EXPECT_EQ(SendAll(queue, 5), (std::vector<std::string>{"v1"}));
    queue.acknowledge(5);
    EXPECT_EQ(SendAll(queue, 6), (std::vector<std::string>{"c1"}));
    queue.acknowledge(6);
    // Besides something else in flight (the status), a suspect waits.
    std::vector<std::string> sent;
    queue.handOver(10, 10, [&](const MqttQueue::Message &m) {
        sent.push_back(m.payload);
        return MqttQueue::Handing{MqttQueue::Handing::InFlight, 7};
    }, nullptr, true);
    EXPECT_TRUE(sent.empty());

    // A topic refused before: its messages wait until nothing else does, and go alone.
    queue.push({"current", "c3"});
    std::vector<std::string> order;
    for (int id = 10; queue.size() > 0; ++id) {
        queue.handOver(10, 10, [&](const MqttQueue::Message &m) {
            order.push_back(m.payload);
            return MqttQueue::Handing{MqttQueue::Handing::InFlight, id};
        }, refused);
        if (order.back() == "v2") {
            const auto given = queue.requeue(true, 3, refused);
            ASSERT_TRUE(given) << "one try alone";
            EXPECT_EQ(given->payload, "v2");
        } else {
            queue.acknowledge(id);
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"c2", "c3", "v2"}));
}

TEST(TickSchedule, SlotsStayOnTheGridWhateverTheTicksTake)
{
    const TickSchedule::Clock::time_point start{};
    TickSchedule schedule(start, milliseconds(1000));
    EXPECT_EQ(schedule.next(start), start + milliseconds(1000));
    EXPECT_EQ(schedule.next(start + milliseconds(1210)), start + milliseconds(2000));
    // A tick that overran two slots goes on with the next one still ahead.
    EXPECT_EQ(schedule.next(start + milliseconds(4500)), start + milliseconds(5000));
    // Asked early, it never hands out a slot twice.
    EXPECT_EQ(schedule.next(start + milliseconds(100)), start + milliseconds(6000));
}

}  // namespace

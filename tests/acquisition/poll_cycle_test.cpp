/*
 * Drives pollTick with a scripted line and two recording series, then checks the bytes written,
 * the points appended and the order of the calls. Each pair in a script serves one query, voltage
 * before current within a tick: its first string is waiting when that query's answer is read, its
 * second turns up after that read and so falls to the next one. Results also show in ReplyText,
 * ReplyCount, Voltage and Current, which outlive the tick that set them.
 */
#include "acquisition/poll_cycle.h"

#include <chrono>
#include <cfloat>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_line.h"
#include "recording_series.h"

namespace {

using std::chrono::milliseconds;

// The fake line has each answer waiting the moment its query is written, so the ticks here
// take a wait that returns at once; the real 100 ms wait is tested on its own, below.
void NoWait() {}

void Tick(MeterLine &line, ReadingSeries &voltage, ReadingSeries &current)
{
    pollTick(line, voltage, current, NoWait);
}

// An empty vector expects no point at all, {0.0f} a point at zero. "ERR\r" has no marker and adds
// nothing; "U\r" has one with no number behind it and is recorded as 0; a marker that is the very
// last byte, as in "12U", adds nothing either.
struct ProtocolCase {
    const char *name;
    std::string voltageAnswer;
    std::string currentAnswer;
    std::vector<float> voltages;
    std::vector<float> currents;
};

class Protocol : public testing::TestWithParam<ProtocolCase> {};

TEST_P(Protocol, OneTickAppendsWhatTheAnswersHold)
{
    const ProtocolCase &c = GetParam();
    FakeLine line({{c.voltageAnswer, ""}, {c.currentAnswer, ""}});
    RecordingSeries voltage, current;

    Tick(line, voltage, current);

    EXPECT_EQ(voltage.Ys(), c.voltages);
    EXPECT_EQ(current.Ys(), c.currents);
    // A missing or garbled voltage answer does not hold back the current query.
    EXPECT_EQ(line.Written(), (std::vector<std::string>{"u?\r", "i?\r"}));
}

// Counting from the marker at 0, an underscore at 63 is still kept ("U", 61 spaces, "7", "_"),
// while the one behind 12.34 at 67 is lost and so is the point. In "\0002" the octal escape stops
// after three digits, giving a NUL and then '2'; "\xff" is split from "5" because a hex escape
// would swallow the digit.
INSTANTIATE_TEST_SUITE_P(Answers, Protocol, testing::Values(
    ProtocolCase{"Typical", "U12.34_V\r", "I0.52_A\r", {12.34f}, {0.52f}},
    ProtocolCase{"NoBytesForVoltage", "", "I0.52_A\r", {}, {0.52f}},
    ProtocolCase{"NoBytesForEither", "", "", {}, {}},
    ProtocolCase{"NoMarker", "ERR\r", "ERR\r", {}, {}},
    ProtocolCase{"MarkerWithNothingUsable", "U\r", "I\r", {0.0f}, {0.0f}},
    ProtocolCase{"MarkerLast", "12U", "12I", {}, {}},
    ProtocolCase{"NotANumber", "U12.3 V 45.6 W", "I1/2", {0.0f}, {0.0f}},
    ProtocolCase{"BeyondExtendedRange", "U1E4933", "I-1E4933", {0.0f}, {0.0f}},
    ProtocolCase{"SinglePrecision", "U12.345678", "I0.1", {12.345678f}, {0.1f}},
    ProtocolCase{"TinyMagnitudes", "U1E-50", "I-1E-40", {0.0f}, {-1E-40f}},
    ProtocolCase{"LargestFloat", "U3.4028235E38", "I-3.4028234E38", {FLT_MAX}, {-FLT_MAX}},
    ProtocolCase{"NulEndsTheAnswer", std::string("U1\0002_V\r", 8), std::string("\0I5", 3), {1.0f}, {}},
    ProtocolCase{"HighBytes", "\x80U\xff" "5\xa0", "I\xc8,\xb1", {5.0f}, {0.0f}},
    // Where the buffers cut an answer, a value whose underscore they kept stands; one cut
    // before its underscore gives no point rather than a plausible wrong one.
    ProtocolCase{"LongAnswer", "U5" + std::string(900, 'x'), std::string(200, ' ') + "I5", {}, {}},
    ProtocolCase{"CutAfterTheUnderscore", "U12.34_V" + std::string(900, 'x'),
                 std::string(100, ' ') + "I0.52_A" + std::string(100, ' '), {12.34f}, {0.52f}},
    ProtocolCase{"CutBeforeTheUnderscoreBySpaces", "U" + std::string(61, ' ') + "12.34_V\r",
                 "I" + std::string(61, ' ') + "0.5_A\r", {}, {}},
    ProtocolCase{"CutBeforeTheUnderscoreByABanner", std::string(122, '#') + "U12.345_V\r",
                 "I0.52_A\r", {}, {0.52f}},
    ProtocolCase{"UnderscoreLastOfWhatIsKept", "U" + std::string(61, ' ') + "7_V\r",
                 std::string(120, '#') + "I0.52_A\r", {7.0f}, {0.52f}}),
    [](const testing::TestParamInfo<ProtocolCase> &info) { return std::string(info.param.name); });

// The only test here that leaves out the wait argument, so pollTick's own wait runs twice and the
// test takes at least 200 ms.
TEST(PollCycle, EachExchangeWaitsThenReadsExactlyWhatIsWaiting)
{
    FakeLine line({{"U12.34_V\r", ""}, {"I0.52_A\r", ""}});
    RecordingSeries voltage, current;

    pollTick(line, voltage, current);

    const auto &calls = line.Calls();
    ASSERT_EQ(calls.size(), 6u);
    // Each read asks for the count just reported: "U12.34_V\r" is 9 bytes, "I0.52_A\r" is 8.
    const std::vector<std::string> expected{"write u?\r", "count", "read 9", "write i?\r", "count", "read 8"};
    for (std::size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].what, expected[i]);
    // The wait lies between writing the query and asking for the count; counting earlier could
    // miss bytes still on their way. Only a lower bound is checked, as a sleep may overrun.
    EXPECT_GE(calls[1].at - calls[0].at, milliseconds(100));
    EXPECT_GE(calls[4].at - calls[3].at, milliseconds(100));
    // The reply globals hold the later exchange, the current one, while Voltage keeps its value
    // through it.
    EXPECT_EQ(ReplyText, "I0.52_A\r");
    EXPECT_EQ(ReplyCount, 8);
    EXPECT_EQ(Voltage, 12.34f);
    EXPECT_EQ(Current, 0.52f);
}

TEST(PollCycle, PointsCarryAnEmptyLabelAndTheSeriesColour)
{
    FakeLine line({{"U1", ""}, {"I2", ""}});
    RecordingSeries voltage, current;
    Tick(line, voltage, current);
    ASSERT_EQ(voltage.points.size(), 1u);
    ASSERT_EQ(current.points.size(), 1u);
    EXPECT_EQ(voltage.points[0].label, "");
    EXPECT_EQ(voltage.points[0].colour, 0x008000u);
    EXPECT_EQ(current.points[0].label, "");
    EXPECT_EQ(current.points[0].colour, 0x0000FFu);
}

// Overflow in the voltage exchange ends the tick: no point, and no current query either.
TEST(PollCycle, ReadingBeyondSinglePrecisionEndsTheTick)
{
    // 1E39 fits a long double but not a float, whose largest value is about 3.4E38, so narrowing
    // it raises the error. 1E4933 in the table above does not even fit a long double and counts as
    // no number, giving 0.
    FakeLine line({{"U1E39", ""}, {"I0.5", ""}});
    RecordingSeries voltage, current;
    // A known value beforehand, to show that the failed reading leaves Voltage as it was.
    Voltage = 7;

    try {
        Tick(line, voltage, current);
        FAIL() << "no overflow raised";
    } catch (const EOverflow &e) {
        EXPECT_STREQ(e.what(), "Floating point overflow");
    }
    EXPECT_EQ(voltage.points.size(), 0u);
    EXPECT_EQ(current.points.size(), 0u);
    EXPECT_EQ(line.Written(), std::vector<std::string>{"u?\r"});
    EXPECT_EQ(Voltage, 7.0f);

    // Here the overflow comes in the current exchange, after the voltage point has been added, and
    // that point stays. The series are reused, still empty from the first half.
    FakeLine late({{"U1", ""}, {"I-3.5E38", ""}});
    EXPECT_THROW(Tick(late, voltage, current), EOverflow);
    EXPECT_EQ(voltage.Ys(), std::vector<float>{1.0f});
    EXPECT_EQ(current.points.size(), 0u);
}

TEST(PollCycle, SerialFailureInTheVoltageExchangeAbandonsTheCurrentOne)
{
    // Each kind of call is first made in the voltage exchange, so whichever one fails, the current
    // query must not be written.
    for (const char *failing : {"write", "count", "read"}) {
        SCOPED_TRACE(failing);
        FakeLine line({{"U1", ""}, {"I2", ""}});
        line.FailOn(failing);
        RecordingSeries voltage, current;
        EXPECT_THROW(Tick(line, voltage, current), std::runtime_error);
        EXPECT_EQ(voltage.points.size(), 0u);
        EXPECT_EQ(current.points.size(), 0u);
        for (const auto &call : line.Calls())
            EXPECT_NE(call.what, "write i?\r");
    }
}

// Bytes that arrive after the wait stay queued and open the next exchange's answer, where the
// first marker in everything read decides.
TEST(PollCycle, LateBytesAreReadByTheNextExchange)
{
    FakeLine line({{"", "U9.5\r"}, {"I0.25\r", "I0.75\r"}, {"U12\r", ""}, {"", ""}});
    RecordingSeries voltage, current;

    Tick(line, voltage, current);
    EXPECT_EQ(voltage.points.size(), 0u);
    EXPECT_EQ(current.Ys(), std::vector<float>{0.25f});
    EXPECT_EQ(ReplyText, "U9.5\rI0.25\r");

    Tick(line, voltage, current);
    // The second tick's current exchange got no bytes, and ReplyText still holds the voltage
    // answer before it: an empty answer does not clear it.
    EXPECT_EQ(ReplyText, "I0.75\rU12\r");
    EXPECT_EQ(voltage.Ys(), std::vector<float>{12.0f});
    EXPECT_EQ(current.Ys(), std::vector<float>{0.25f});
}

TEST(PollCycle, AnswerToTheGreetingIsReadWithTheFirstVoltageAnswer)
{
    FakeLine line({{"U5\r", ""}, {"I1\r", ""}});
    // Queued before any query, so the first voltage read gets "Hi U8_\rU5\r" and the first U gives
    // 8, not 5.
    line.Queue("Hi U8_\r");
    RecordingSeries voltage, current;
    Tick(line, voltage, current);
    EXPECT_EQ(voltage.Ys(), std::vector<float>{8.0f});
}

TEST(PollCycle, EachSeriesNumbersItsOwnPoints)
{
    // By ticks this is ERR and I1, U2 and I3, U4 and nothing. Voltage thus gets its points in
    // ticks two and three, current in ticks one and two, and equal x values in the two series need
    // not come from the same tick.
    FakeLine line({{"ERR", ""}, {"I1", ""}, {"U2", ""}, {"I3", ""}, {"U4", ""}, {"", ""}});
    RecordingSeries voltage, current;
    for (int tick = 0; tick < 3; ++tick)
        Tick(line, voltage, current);

    ASSERT_EQ(voltage.points.size(), 2u);
    ASSERT_EQ(current.points.size(), 2u);
    EXPECT_EQ(voltage.points[0].x, 0);
    EXPECT_EQ(voltage.points[1].x, 1);
    EXPECT_EQ(voltage.points[1].y, 4.0);
    EXPECT_EQ(current.points[1].x, 1);
    EXPECT_EQ(current.points[1].y, 3.0);
}

}  // namespace

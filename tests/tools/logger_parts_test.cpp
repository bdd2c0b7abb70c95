#include <chrono>
#include <optional>

#include <gtest/gtest.h>

#include "acquisition/error_text.h"
#include "tools/meltrion-log/interval.h"
#include "tools/meltrion-log/tick_schedule.h"

namespace {

using std::chrono::milliseconds;

struct IntervalCase {
    const char *text;
    std::optional<long long> ms;
};

class Intervals : public testing::TestWithParam<IntervalCase> {};

TEST_P(Intervals, ParseToMilliseconds)
{
    const auto parsed = ParseInterval(GetParam().text);
    ASSERT_EQ(parsed.has_value(), GetParam().ms.has_value()) << GetParam().text;
    if (parsed) {
        EXPECT_EQ(parsed->count(), *GetParam().ms);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Intervals, testing::Values(
    IntervalCase{"1s", 1000}, IntervalCase{"10s", 10'000}, IntervalCase{"1min", 60'000},
    IntervalCase{"250ms", 250}, IntervalCase{"1.5s", 1500}, IntervalCase{".25s", 250},
    IntervalCase{"2h", 7'200'000}, IntervalCase{"0.5min", 30'000},
    IntervalCase{"249ms", std::nullopt}, IntervalCase{"0.2s", std::nullopt},
    IntervalCase{"1", std::nullopt}, IntervalCase{"s", std::nullopt}, IntervalCase{"1 s", std::nullopt},
    IntervalCase{"-1s", std::nullopt}, IntervalCase{"1sec", std::nullopt}, IntervalCase{"", std::nullopt},
    IntervalCase{"1e3ms", std::nullopt}, IntervalCase{"99999999999999999999h", std::nullopt}));

TEST(TickSchedule, SlotsStayOnTheGridWhateverTheTicksTake)
{
    const TickSchedule::Clock::time_point start{};
    TickSchedule schedule(start, milliseconds(1000));
    EXPECT_EQ(schedule.Next(start), start + milliseconds(1000));
    EXPECT_EQ(schedule.Next(start + milliseconds(1210)), start + milliseconds(2000));
    // A tick that overran two slots goes on with the next one still ahead.
    EXPECT_EQ(schedule.Next(start + milliseconds(4500)), start + milliseconds(5000));
    // Asked early, it never hands out a slot twice.
    EXPECT_EQ(schedule.Next(start + milliseconds(100)), start + milliseconds(6000));
}

TEST(ErrorText, FullStopOnlyAfterACharacterAboveIt)
{
    EXPECT_EQ(ErrorText("Floating point overflow"), "Floating point overflow.");
    EXPECT_EQ(ErrorText("WriteFile function failed (win error code: 5)"),
              "WriteFile function failed (win error code: 5)");
    EXPECT_EQ(ErrorText("Done."), "Done.");
    EXPECT_EQ(ErrorText(""), "");
}

}  // namespace

/*
 * Checks SummarisedPoints against spans worked out reading by reading. Readings supplies
 * repeatable data with non-finite values mixed in, and Edges picks the range ends worth trying.
 * The expected span comes either from BruteForce or from a running sweep, and ExpectSpan compares
 * it with what the summary returns. Further tests query the series after each append and after a
 * clear.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "display/summarised_points.h"

namespace {

using Points = SummarisedPoints;

// Readings with ties, NaN and infinities among them, the same in every run.
std::vector<float> Readings(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-100, 100);
    std::vector<float> readings(count);
    for (float &reading : readings) {
        // Each special case turns up about once in 50 readings, so roughly 6% are not finite and
        // must be left out of a span.
        switch (random() % 50) {
        case 0: reading = std::numeric_limits<float>::quiet_NaN(); break;
        case 1: reading = std::numeric_limits<float>::infinity(); break;
        case 2: reading = -std::numeric_limits<float>::infinity(); break;
        case 3: reading = 7; break;
        default: reading = value(random);
        }
    }
    return readings;
}

// Clamping the end to the series' size lets a range run past the last reading, and a range that
// starts at or beyond its end gives the empty span.
ValueSpan BruteForce(const std::vector<float> &readings, std::size_t first, std::size_t last)
{
    ValueSpan span = ValueSpan::empty();
    for (std::size_t i = first; i < std::min(last, readings.size()); ++i)
        if (std::isfinite(readings[i]))
            span.widen(readings[i]);
    return span;
}

// Range ends where a summary can go wrong: at, before and after the edges of blocks of
// every level, at the series' ends and beyond the last reading.
std::vector<std::size_t> Edges(std::size_t count)
{
    std::set<std::size_t> edges = {0, 1, 2, count, count + 1};
    if (count > 0)
        edges.insert(count - 1);
    // kFanOut is missing from the multiples because the next turn's block is that very position.
    for (std::size_t block = Points::kFirstBlock; block <= count + 1; block *= Points::kFanOut)
        for (std::size_t multiple : {std::size_t(1), std::size_t(2), Points::kFanOut - 1, Points::kFanOut + 1,
                                     count / block, count / block + 1})
            for (int step : {-1, 0, 1})
                if (std::size_t edge = multiple * block + step; edge <= count + 1)
                    edges.insert(edge);
    // The set leaves the edges ascending and without duplicates, and the sweep in the first test
    // relies on that order.
    return {edges.begin(), edges.end()};
}

std::string Describe(std::size_t first, std::size_t last)
{
    return "readings " + std::to_string(first) + " .. " + std::to_string(last);
}

// A failed ASSERT returns from this function only, so callers wrap it in ASSERT_NO_FATAL_FAILURE
// to stop as well. The limits are compared exactly, and only when the span holds a reading.
void ExpectSpan(const ValueSpan &span, const ValueSpan &expected, const std::string &what)
{
    ASSERT_EQ(span.isEmpty(), expected.isEmpty()) << what;
    if (!expected.isEmpty()) {
        ASSERT_EQ(span.lowest, expected.lowest) << what;
        ASSERT_EQ(span.highest, expected.highest) << what;
    }
}

TEST(SummarisedPoints, SpanOfAnyRangeIsTheLowestAndHighestFiniteReading)
{
    const std::size_t sizes[] = {1, 31, 32, 33, 127, 128, 129, 511, 512, 513, 2047, 2048, 2049, 8193, 32767, 33000};
    for (std::size_t count : sizes) {
        SCOPED_TRACE(std::to_string(count) + " readings");
        const std::vector<float> readings = Readings(count, unsigned(count));
        Points points;
        for (float reading : readings)
            points.append(reading);
        ASSERT_EQ(points.size(), count);

        // For each first edge the expected span grows reading by reading past the others.
        const std::vector<std::size_t> edges = Edges(count);
        for (std::size_t first : edges) {
            ValueSpan expected = ValueSpan::empty();
            // next never moves back, so one pass over the readings serves every last edge. While
            // last is at or before first the loop does not run, and the summary must report an
            // empty span for such a range too.
            std::size_t next = first;
            for (std::size_t last : edges) {
                for (; next < std::min(last, count); ++next)
                    if (std::isfinite(readings[next]))
                        expected.widen(readings[next]);
                ASSERT_NO_FATAL_FAILURE(ExpectSpan(points.span(first, last), expected, Describe(first, last)));
            }
        }
    }
}

// Each append keeps the summary whole: a series read while it grows sees every reading.
TEST(SummarisedPoints, SummaryFollowsEveryAppend)
{
    const std::vector<float> readings = Readings(3000, 1);
    Points points;
    for (std::size_t count = 1; count <= readings.size(); ++count) {
        points.append(readings[count - 1]);
        // The whole series, its newer half and the newest reading alone; with 3 readings the
        // ranges start at 0, 1 and 2.
        for (std::size_t first : {std::size_t(0), count / 2, count - 1})
            ASSERT_NO_FATAL_FAILURE(ExpectSpan(points.span(first, count), BruteForce(readings, first, count),
                                               std::to_string(count) + " readings, " + Describe(first, count)));
    }
}

TEST(SummarisedPoints, ReadingsKeepTheirValueAndClearStartsAgain)
{
    Points points;
    for (float reading : {12.34f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::max()})
        points.append(reading);
    EXPECT_EQ(points.valueAt(0), 12.34f);
    // NaN is unequal even to itself, so EXPECT_EQ could not check it.
    EXPECT_TRUE(std::isnan(points.valueAt(1)));
    EXPECT_EQ(points.valueAt(2), std::numeric_limits<float>::max());

    points.clear();
    EXPECT_EQ(points.size(), 0u);
    EXPECT_TRUE(points.span(0, 10).isEmpty());
    for (int i = 0; i < 200; ++i)
        points.append(float(i));
    // The largest float was appended before the clear, so if any of the old summary survived,
    // highest would exceed 199.
    const ValueSpan span = points.span(0, 200);
    EXPECT_EQ(span.lowest, 0);
    EXPECT_EQ(span.highest, 199);
}

}  // namespace

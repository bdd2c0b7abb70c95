#pragma once

#include <cstddef>
#include <limits>
#include <vector>

#include "display/chunked_array.h"

// The lowest and highest of some values; empty (lowest above highest) when there were none.
// Trivial, so that the summary's chunks cost memory only as they fill.
struct ValueSpan {
    float lowest;
    float highest;

    static constexpr ValueSpan empty()
    {
        return {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    }
    bool isEmpty() const { return !(lowest <= highest); }
    // Returns whether the span grew. NaN never widens it.
    bool widen(float value)
    {
        bool grew = false;
        if (value < lowest) {
            lowest = value;
            grew = true;
        }
        if (value > highest) {
            highest = value;
            grew = true;
        }
        return grew;
    }
    void widen(const ValueSpan &other)
    {
        if (other.lowest < lowest)
            lowest = other.lowest;
        if (other.highest > highest)
            highest = other.highest;
    }
};

// The readings of one series as single-precision values, X being a reading's index, with
// the lowest and highest finite value of blocks of readings in levels: an entry of level 0
// spans kFirstBlock readings, an entry of each level above spans kFanOut entries of the one
// below. The summary follows every append, so the extremes of any range cost at most a
// block's worth of single readings at either end and three entries per level at either end,
// however many readings the range holds.
class SummarisedPoints {
public:
    static constexpr int kFirstBlockBits = 5;
    static constexpr int kFanOutBits = 2;
    static constexpr std::size_t kFirstBlock = std::size_t(1) << kFirstBlockBits;
    static constexpr std::size_t kFanOut = std::size_t(1) << kFanOutBits;

    void append(float value);
    std::size_t size() const { return points_.size(); }
    float valueAt(std::size_t index) const { return points_[index]; }

    // The lowest and highest finite value of the readings first .. last - 1 (last is clipped
    // to size()); empty when none of them is finite. Infinities and NaN are not drawable
    // values and so take no part.
    ValueSpan span(std::size_t first, std::size_t last) const;

    // Starts loading into the cache what span() reads at a range's edge at this index: the
    // summary of a long series is far larger than the cache, and a repaint asks for the
    // edges of every pixel column, so loading them all at once saves waiting for each.
    void prefetchEdge(std::size_t index) const;

    // Frees the readings and their summary.
    void clear();

private:
    static constexpr int blockBits(std::size_t level) { return kFirstBlockBits + int(level) * kFanOutBits; }

    // One level of the summary: a ValueSpan for each block of the level below.
    using Level = ChunkedArray<ValueSpan, 12>;

    ChunkedArray<float, 18> points_;
    std::vector<Level> levels_;
};

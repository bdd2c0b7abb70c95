#include "display/summarised_points.h"

#include <algorithm>
#include <cmath>

namespace {

void widenByReading(ValueSpan &span, float reading)
{
    if (std::isfinite(reading))
        span.widen(reading);
}

}  // namespace

void SummarisedPoints::append(float value)
{
    const std::size_t index = points_.size();
    points_.pushBack(value);
    const bool drawable = std::isfinite(value);
    ValueSpan alone = ValueSpan::empty();
    if (drawable)
        alone.widen(value);

    for (std::size_t level = 0;; ++level) {
        const std::size_t block = std::size_t(1) << blockBits(level);
        if (level == levels_.size()) {
            // A level begins with the first point of its second block, its first entry
            // summing up the complete entries below it; a level above can wait until then.
            if (index == 0 || index == block) {
                ValueSpan first = ValueSpan::empty();
                if (index != 0)
                    for (std::size_t i = 0; i < kFanOut; ++i)
                        first.widen(levels_[level - 1][i]);
                levels_.emplace_back();
                levels_.back().pushBack(index == 0 ? alone : first);
                if (index != 0)
                    levels_.back().pushBack(alone);
            }
            return;
        }
        if ((index & (block - 1)) == 0) {
            levels_[level].pushBack(alone);
            continue;
        }
        // The entries above span what this one spans and more: a value that does not widen
        // this one widens none of them.
        if (!drawable || !levels_[level].back().widen(value))
            return;
    }
}

ValueSpan SummarisedPoints::span(std::size_t first, std::size_t last) const
{
    ValueSpan span = ValueSpan::empty();
    std::size_t lo = first;
    std::size_t hi = std::min(last, size());
    // Single readings up to the block boundary at either end; at the end of the series the
    // last, incomplete entry of each level spans exactly the readings that have arrived.
    while (lo < hi && lo % kFirstBlock != 0)
        widenByReading(span, points_[lo++]);
    if (hi != size())
        while (hi > lo && hi % kFirstBlock != 0)
            widenByReading(span, points_[--hi]);
    if (lo >= hi)
        return span;
    lo /= kFirstBlock;
    hi = (hi + kFirstBlock - 1) / kFirstBlock;

    for (std::size_t level = 0; level < levels_.size(); ++level) {
        const Level &entries = levels_[level];
        if (level + 1 == levels_.size()) {
            while (lo < hi)
                span.widen(entries[lo++]);
            break;
        }
        while (lo < hi && lo % kFanOut != 0)
            span.widen(entries[lo++]);
        if (hi != entries.size())
            while (hi > lo && hi % kFanOut != 0)
                span.widen(entries[--hi]);
        if (lo >= hi)
            break;
        lo /= kFanOut;
        hi = (hi + kFanOut - 1) / kFanOut;
    }
    return span;
}

void SummarisedPoints::prefetchEdge(std::size_t index) const
{
    if (index >= size())
        return;
    // A block of readings spans up to three cache lines, a group of entries up to two.
    const std::size_t block = index & ~(kFirstBlock - 1);
    for (const std::size_t i : {block, block + kFirstBlock / 2, block + kFirstBlock - 1})
        if (i < size())
            __builtin_prefetch(&points_[i]);
    std::size_t entry = index >> kFirstBlockBits;
    for (const Level &entries : levels_) {
        const std::size_t group = entry & ~(kFanOut - 1);
        __builtin_prefetch(&entries[group]);
        if (group + kFanOut - 1 < entries.size())
            __builtin_prefetch(&entries[group + kFanOut - 1]);
        entry >>= kFanOutBits;
    }
}

void SummarisedPoints::clear()
{
    points_.clear();
    std::vector<Level>().swap(levels_);
}

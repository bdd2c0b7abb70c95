// Whole poll ticks over a line that delivers the fuzzed bytes in fuzzed chunks. The input is
// a list of chunks separated by 0x01: each query takes two, the bytes waiting when the cycle
// counts and the bytes arriving just after; a chunk that is exactly 0x02 makes the next call
// on the line fail instead.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "acquisition/poll_cycle.h"

namespace {

// Aborts instead of throwing: the tick loop catches std::runtime_error, and a thrown failure could
// be taken there for an ordinary line error.
void Check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "poll_tick_fuzz: %s\n", what);
        std::abort();
    }
}

// With the chunks "ab" and "c", WriteStr queues "ab", InputCount returns 2 and then queues "c",
// and reading 2 takes "ab" and leaves "c" for the next exchange.
class ChunkedLine final : public MeterLine {
public:
    explicit ChunkedLine(std::vector<std::string> chunks) : chunks_(std::move(chunks)) {}

    bool Exhausted() const { return next_ >= chunks_.size(); }

    void WriteStr(const std::string &text) override
    {
        Check(text == "u?\r" || text == "i?\r", "unexpected query");
        MaybeFail();
        queue_ += Take();
    }
    int InputCount() override
    {
        MaybeFail();
        // Counted before the next chunk joins the queue, so the caller learns of fewer bytes than
        // wait by the time it reads.
        const int count = static_cast<int>(queue_.size());
        queue_ += Take();
        return count;
    }
    int ReadStr(std::string &text, int count) override
    {
        MaybeFail();
        Check(count > 0 && static_cast<std::size_t>(count) <= queue_.size(), "read beyond what waits");
        text = queue_.substr(0, static_cast<std::size_t>(count));
        queue_.erase(0, text.size());
        return count;
    }

private:
    std::string Take() { return next_ < chunks_.size() ? chunks_[next_++] : std::string(); }
    // Uses up the failure chunk, so one chunk fails one call. It runs before each Take, which
    // therefore never hands out a lone 0x02 as data.
    void MaybeFail()
    {
        if (next_ < chunks_.size() && chunks_[next_] == "\x02") {
            ++next_;
            throw std::runtime_error("ReadFile function failed (win error code: 5)");
        }
    }

    std::vector<std::string> chunks_;
    std::size_t next_ = 0;
    std::string queue_;
};

class CheckedSeries final : public ReadingSeries {
public:
    explicit CheckedSeries(TColor colour) : colour_(colour) {}
    void AddY(double value, const std::string &label, TColor colour) override
    {
        Check(label.empty() && colour == colour_, "label or colour");
        // The round trip through float changes a double that has more precision: 0.5 passes, the
        // double 0.1 does not.
        Check(std::isfinite(value) && static_cast<double>(static_cast<float>(value)) == value,
              "point is not a single-precision reading");
        ++count_;
    }
    int Count() const override { return count_; }

private:
    TColor colour_;
    int count_ = 0;
};

void NoWait() {}

std::vector<std::string> Chunks(const std::uint8_t *data, std::size_t size)
{
    // Starts with one empty chunk, so empty input still gives one tick; "a", 0x01, 0x01, "b" gives
    // "a", "" and "b".
    std::vector<std::string> chunks(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0x01)
            chunks.emplace_back();
        else
            chunks.back() += static_cast<char>(data[i]);
    }
    return chunks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    ChunkedLine line(Chunks(data, size));
    CheckedSeries voltage(clGreen), current(clRed);
    // Bytes left in the line's queue carry over to the next tick. A tick that uses up the chunks
    // midway goes on with empty ones.
    for (int tick = 0; tick < 8 && !line.Exhausted(); ++tick) {
        const int before = voltage.Count() + current.Count();
        try {
            pollTick(line, voltage, current, NoWait);
        } catch (const EOverflow &) {
        } catch (const std::runtime_error &) {
        }
        // Reached after a caught exception too, so the bound also holds for a tick that failed
        // halfway.
        Check(voltage.Count() + current.Count() - before <= 2, "more than one point per exchange");
    }
    return 0;
}

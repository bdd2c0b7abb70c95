// The poll cycle over the real serial layer while the supply floods the line or sends
// garbage: ticks keep their length, memory stays flat, a point comes only from a marker within
// the decoding's sight, and the values plotted are the ones the supply was told to send.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "acquisition/poll_cycle.h"
#include "serial/com_port.h"
#include "tests/support/far_end.h"
#include "watched_line.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kWarmUpTicks = 5;
constexpr int kTicks = 35;

// The stream's pace: 1 KiB every 10 ms, about 100 KiB/s.
constexpr std::size_t kStreamChunk = 1024;
constexpr milliseconds kStreamPeriod{10};

// A series that keeps its values in room reserved up front, so that its own growth does not
// show as the cycle's.
class KeptSeries final : public ReadingSeries {
public:
    KeptSeries() { values.reserve(2 * (kWarmUpTicks + kTicks)); }
    void AddY(double value, const std::string &, TColor) override { values.push_back(value); }
    int Count() const override { return static_cast<int>(values.size()); }
    std::vector<double> values;
};

long ResidentBytes()
{
    long pages = 0, resident = 0;
    FILE *statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
        ADD_FAILURE() << "/proc/self/statm unreadable";
    if (statm != nullptr)
        std::fclose(statm);
    return resident * sysconf(_SC_PAGESIZE);
}

// Under AddressSanitizer freed blocks wait in its quarantine, so the resident set grows by
// design; its allocator still knows exactly what is in use.
#if defined(__SANITIZE_ADDRESS__)
}  // namespace
// From the sanitizer's runtime; GCC ships no header for it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
namespace {
constexpr bool kResidentSetFollowsHeap = false;
std::size_t HeapInUse() { return __sanitizer_get_current_allocated_bytes(); }
#else
constexpr bool kResidentSetFollowsHeap = true;
std::size_t HeapInUse() { return mallinfo2().uordblks; }
#endif

// The first marker in the text before the first NUL; npos when there is none.
std::size_t MarkerAt(const WatchedLine::Exchange &exchange)
{
    return std::string(exchange.bytes.c_str()).find(exchange.query == "u?\r" ? 'U' : 'I');
}

// Where the decoding can find the marker at all: in the text before the first NUL, within its
// first 127 characters, with at least one character behind it. npos when it cannot.
std::size_t VisibleMarker(const WatchedLine::Exchange &exchange)
{
    const std::size_t at = MarkerAt(exchange);
    return at < 126 && at + 1 < std::strlen(exchange.bytes.c_str()) ? at : std::string::npos;
}

// The misbehaving supply either streams bytes at a fixed pace whatever is asked, or answers
// each query with one burst; its writes never block, and what the line cannot take is lost,
// as a supply without flow control would lose it.
class Flood : public testing::Test {
protected:
    void ConnectStream(std::function<std::string()> chunk)
    {
        FarEnd::Options options;
        options.stream = std::move(chunk);
        options.streamPeriod = kStreamPeriod;
        Connect(nullptr, std::move(options));
    }

    // A burst gets a moment to drain into the line.
    void ConnectBursts(FarEnd::Answers bursts)
    {
        FarEnd::Options options;
        options.dropAfter = milliseconds(20);
        Connect(std::move(bursts), std::move(options));
    }

    void Connect(FarEnd::Answers answers, FarEnd::Options options)
    {
        peer_ = std::make_unique<FarEnd>(std::move(answers), std::move(options));
        port_.setPort(peer_->SlavePath());
        port_.Open();
    }

    // Runs the ticks, checking what every tick may and may not add whatever the bytes.
    void RunTicks()
    {
        runStart_ = Clock::now();
        for (int tick = 0; tick < kWarmUpTicks + kTicks; ++tick) {
            if (tick == kWarmUpTicks) {
                residentAtStart_ = ResidentBytes();
                heapAtStart_ = HeapInUse();
            }
            RunTick();
        }
        runTime_ = Clock::now() - runStart_;
        residentAtEnd_ = ResidentBytes();
        heapAtEnd_ = HeapInUse();
    }

    void RunTick()
    {
        const std::size_t voltagesBefore = voltage_.values.size();
        const std::size_t currentsBefore = current_.values.size();
        line_.StartTick();
        bool overflowed = false;
        const auto start = Clock::now();
        try {
            pollTick(line_, voltage_, current_);
        } catch (const EOverflow &) {
            overflowed = true;
            ++overflows_;
        } catch (const std::exception &e) {
            ADD_FAILURE() << "tick failed: " << e.what();
        }
        const auto took = Clock::now() - start;
        line_.CheckValueText();

        const auto &exchanges = line_.exchanges;
        // An overflow in the voltage exchange ends the tick after its one wait.
        tickTimes_.push_back({took, exchanges.size()});
        ASSERT_GE(exchanges.size(), 1u);
        ASSERT_LE(exchanges.size(), 2u);
        ExpectReplyTextReplaced();
        EXPECT_EQ(ReplyCount, exchanges.back().waiting);
        std::vector<double> *series[] = {&voltage_.values, &current_.values};
        const std::size_t before[] = {voltagesBefore, currentsBefore};
        for (std::size_t i = 0; i < 2; ++i) {
            const std::size_t added = series[i]->size() - before[i];
            if (i >= exchanges.size()) {
                EXPECT_EQ(added, 0u) << "a point from an exchange that never ran";
                continue;
            }
            bytesRead_ += exchanges[i].bytes.size();
            seen_.push_back({MarkerAt(exchanges[i]),
                             added == 1 ? std::optional<double>(series[i]->back()) : std::nullopt});
            // Whatever the bytes, a point needs a marker the decoding can see, and is a finite
            // single-precision reading; which value it is the tests below know from what the
            // peer was told to send.
            if (added == 0)
                continue;
            ASSERT_EQ(added, 1u);
            EXPECT_NE(VisibleMarker(exchanges[i]), std::string::npos)
                << "decoded from beyond the first NUL or the first 127 characters";
            const double y = series[i]->back();
            EXPECT_TRUE(std::isfinite(y));
            EXPECT_EQ(y, static_cast<double>(static_cast<float>(y)));
            ++points_;
        }
        // An overflow ends the tick in the exchange that met it, which adds no point.
        if (overflowed) {
            const std::size_t last = exchanges.size() - 1;
            EXPECT_EQ(series[last]->size(), before[last]) << "a point from an overflowing answer";
        }
    }

    // ReplyText holds exactly the latest read, in room of that read's size.
    void ExpectReplyTextReplaced()
    {
        for (auto it = line_.exchanges.rbegin(); it != line_.exchanges.rend(); ++it) {
            if (!it->read)
                continue;
            EXPECT_EQ(ReplyText, it->bytes);
            EXPECT_LE(ReplyText.capacity(), std::max<std::size_t>(it->bytes.size(), 15) * 2);
            return;
        }
    }

    void ExpectSteadyTicksAndFlatMemory()
    {
        for (const auto &[took, exchanges] : tickTimes_) {
            EXPECT_GE(took, milliseconds(100) * exchanges);
            EXPECT_LT(took, milliseconds(1000));
        }
        EXPECT_EQ(line_.unsoundValueTexts, 0);
        // The kept points have their room already; the reads come and go.
        EXPECT_LE(heapAtEnd_, heapAtStart_ + 16 * 1024)
            << "heap in use grew from " << heapAtStart_ << " to " << heapAtEnd_;
        if (kResidentSetFollowsHeap) {
            EXPECT_LE(residentAtEnd_, residentAtStart_ + 512 * 1024)
                << "resident set grew from " << residentAtStart_ << " to " << residentAtEnd_;
        }
        RecordProperty("bytes_offered", std::to_string(peer_->BytesOffered()));
        RecordProperty("bytes_flooded", std::to_string(peer_->BytesSent()));
        RecordProperty("bytes_read", std::to_string(bytesRead_));
        RecordProperty("overflows", std::to_string(overflows_));
        std::printf("offered %llu bytes, line took %llu, read %zu, %zu points, %d overflows, heap %+lld B, RSS %+ld B\n",
                    static_cast<unsigned long long>(peer_->BytesOffered()),
                    static_cast<unsigned long long>(peer_->BytesSent()), bytesRead_,
                    voltage_.values.size() + current_.values.size(), overflows_,
                    static_cast<long long>(heapAtEnd_) - static_cast<long long>(heapAtStart_),
                    residentAtEnd_ - residentAtStart_);
    }

    std::unique_ptr<FarEnd> peer_;
    TComPort port_;
    PortLine<TComPort> portLine_{port_};
    WatchedLine line_{portLine_};
    KeptSeries voltage_, current_;
    Flood() { seen_.reserve(2 * (kWarmUpTicks + kTicks)); }
    struct TickTime {
        Clock::duration took;
        std::size_t exchanges;
    };
    std::vector<TickTime> tickTimes_;
    Clock::time_point runStart_;
    Clock::duration runTime_{};
    // Every exchange run: where its marker was, and the point it added.
    struct Seen {
        std::size_t markerAt;
        std::optional<double> point;
    };
    std::vector<Seen> seen_;
    std::size_t points_ = 0;
    std::size_t bytesRead_ = 0;
    int overflows_ = 0;
    long residentAtStart_ = 0, residentAtEnd_ = 0;
    std::size_t heapAtStart_ = 0, heapAtEnd_ = 0;
};

std::string RandomBytes(std::mt19937 &random, std::size_t count, const std::vector<unsigned char> &alphabet)
{
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string bytes(count, '\0');
    for (char &b : bytes)
        b = static_cast<char>(alphabet[pick(random)]);
    return bytes;
}

std::vector<unsigned char> Range(unsigned first, unsigned last)
{
    std::vector<unsigned char> bytes;
    for (unsigned b = first; b <= last; ++b)
        bytes.push_back(static_cast<unsigned char>(b));
    return bytes;
}

// About 100 KiB/s of bytes of every value, whatever is asked.
TEST_F(Flood, RandomStreamDecodesOnlyWhatWasReadAndKeepsTheTickLength)
{
    // The generator owns its engine: the peer's thread may still call it after this body ends.
    ConnectStream([random = std::mt19937(20240501), everyByte = Range(0x00, 0xFF)]() mutable {
        return RandomBytes(random, kStreamChunk, everyByte);
    });
    RunTicks();
    ExpectSteadyTicksAndFlatMemory();
    // The line takes what the reads make room for; the rest of the 100 KiB/s is offered and lost.
    const auto seconds = std::chrono::duration<double>(runTime_).count();
    EXPECT_GT(peer_->BytesOffered(), 0.8 * 100 * 1024 * seconds) << "the stream did not flood";
    EXPECT_GT(bytesRead_, 4096u * kTicks) << "the line did not carry the flood";
    EXPECT_GT(points_, 0u) << "random bytes never held a visible marker";
}

// What the peer is told to send for a query: a reading from 0.00 to 31.99 that changes from
// query to query, as text.
std::string ToldReading(std::size_t query)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>((query * 337) % 3200) / 100);
    return text;
}

// Each answer: up to 60 random bytes that hold neither marker nor NUL, the marker and the told
// reading with its unit, then up to 200 random bytes of any value. The points are exactly the
// readings told, in order, whatever the bytes around them.
TEST_F(Flood, GarbageAroundEachAnswerLeavesTheReadingsThePeerWasToldToSend)
{
    std::vector<unsigned char> before;
    for (unsigned b = 0x01; b <= 0xFF; ++b)
        if (b != 'U' && b != 'I')
            before.push_back(static_cast<unsigned char>(b));
    ConnectBursts([random = std::mt19937(99), before, everyByte = Range(0x00, 0xFF)](const std::string &,
                                                                                      std::size_t query) mutable {
        const bool voltage = query % 2 == 1;
        const std::string reading = ToldReading(query);
        return FarEnd::Reply(RandomBytes(random, random() % 61, before) + (voltage ? "U" : "I") + reading +
                             (voltage ? "_V" : "_A") + RandomBytes(random, random() % 201, everyByte) + "\r");
    });
    RunTicks();
    ExpectSteadyTicksAndFlatMemory();
    const std::size_t ticks = kWarmUpTicks + kTicks;
    ASSERT_EQ(voltage_.values.size(), ticks);
    ASSERT_EQ(current_.values.size(), ticks);
    for (std::size_t tick = 0; tick < ticks; ++tick) {
        SCOPED_TRACE("tick " + std::to_string(tick));
        const std::string volts = ToldReading(2 * tick + 1), amperes = ToldReading(2 * tick + 2);
        EXPECT_EQ(voltage_.values[tick], static_cast<double>(static_cast<float>(std::stold(volts)))) << volts;
        EXPECT_EQ(current_.values[tick], static_cast<double>(static_cast<float>(std::stold(amperes)))) << amperes;
    }
    EXPECT_EQ(overflows_, 0);
}

// Only NUL and the bytes that count as negative: neither marker can ever be found.
TEST_F(Flood, NulAndHighBytesNeverMakeAPoint)
{
    auto alphabet = Range(0x80, 0xFF);
    alphabet.push_back(0x00);
    ConnectStream([random = std::mt19937(7), alphabet]() mutable { return RandomBytes(random, kStreamChunk, alphabet); });
    RunTicks();
    ExpectSteadyTicksAndFlatMemory();
    EXPECT_GT(bytesRead_, 4096u * kTicks);
    EXPECT_TRUE(voltage_.values.empty());
    EXPECT_TRUE(current_.values.empty());
    EXPECT_EQ(overflows_, 0);
}

// 4 KiB per query: '=' filler with "U12.5_V" (or "I12.5_A") placed at a position that
// moves from answer to answer, a carriage return last. The reading depends only on how much
// of it lies within the decoding's first 127 characters.
TEST_F(Flood, FourKiBAnswersAreDecodedFromTheirFirst127Characters)
{
    static constexpr std::size_t kAnswer = 4096;
    static constexpr std::size_t kPositions[] = {0, 60, 122, 123, 124, 125, 126, 127, 1000, kAnswer - 8};
    ConnectBursts([](const std::string &, std::size_t query) {
        std::string answer(kAnswer, '=');
        const std::size_t at = kPositions[((query - 1) / 2) % std::size(kPositions)];
        answer.replace(at, 7, query % 2 == 1 ? "U12.5_V" : "I12.5_A");
        answer.back() = '\r';
        return FarEnd::Reply(answer);
    });
    RunTicks();
    ExpectSteadyTicksAndFlatMemory();

    // By the marker's place in what was read: 12.5 while its '_' is among the first 127
    // characters; no point once the cut falls inside the value ("12.5", "12.", "12", "1" would
    // be plausible and wrong), nor beyond. A pseudo-terminal queues at most 4095 bytes, so the
    // 4096th byte of an answer waits and opens the next read, and the places drift from answer
    // to answer.
    int decoded = 0, markerOutOfSight = 0;
    for (const auto &[at, point] : seen_) {
        if (at <= 121) {
            ASSERT_TRUE(point.has_value()) << "marker at " << at;
            EXPECT_EQ(*point, 12.5) << "marker at " << at;
            ++decoded;
        } else if (at <= 125) {
            EXPECT_FALSE(point.has_value()) << "value cut short, marker at " << at;
        } else {
            EXPECT_FALSE(point.has_value()) << "marker at " << at;
            markerOutOfSight += at != std::string::npos;
        }
    }
    EXPECT_GT(decoded, 0);
    EXPECT_GT(markerOutOfSight, 0);
    EXPECT_EQ(overflows_, 0);
}

}  // namespace

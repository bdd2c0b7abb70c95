#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/pty_pair.h"

// The supply's end of a pseudo-terminal, for every test and bench that needs a supply on a
// serial line: the port under test opens SlavePath(), and a thread of the far end's own cuts
// what arrives into queries at each '\r' and sends what its answers give for each.
class FarEnd {
public:
    struct Reply {
        Reply(std::string bytes = {}, bool hangUp = false) : bytes(std::move(bytes)), hangUp(hangUp) {}
        std::string bytes;
        bool hangUp;  // close the line instead of answering
    };
    // The reply to one query: the bytes received since the previous one, up to and with its
    // '\r' (so a greeting, which has no terminator, comes ahead of the query after it), and
    // the query's number, 1 for the first. Called on the far end's thread, outside its locks:
    // answers may set the answers for the next query.
    using Answers = std::function<Reply(const std::string &query, std::size_t number)>;

    struct Query {
        std::string text;
        std::chrono::steady_clock::time_point at;  // when its last byte was read
    };

    struct Options {
        // Bytes sent every `streamPeriod` whatever is asked, as a supply flooding the line; the
        // pace is kept, so what the line cannot take at that moment is lost.
        std::function<std::string()> stream;
        std::chrono::milliseconds streamPeriod{10};
        // How long a reply may wait for room on a full line before the rest of it is lost, as
        // for a supply without flow control; without it every byte waits for room.
        std::optional<std::chrono::milliseconds> dropAfter;
        // The slave held open (raw) by the far end too, so that the line stays up between the
        // port's opens, as a device's does.
        bool holdLineOpen = false;
    };

    explicit FarEnd(Answers answers) : FarEnd(std::move(answers), Options()) {}
    FarEnd(Answers answers, Options options);
    ~FarEnd();
    FarEnd(const FarEnd &) = delete;
    FarEnd &operator=(const FarEnd &) = delete;

    const std::string &SlavePath() const { return pty_.SlavePath(); }

    // Answers from the next query on.
    void SetAnswers(Answers answers);

    // Closes the line from this side, as a supply switched off or unplugged; returns once it
    // is closed, and nothing more is answered.
    void HangUp();

    std::vector<Query> Queries() const;
    std::string Received() const;                                  // every byte, queries or not
    std::uint64_t BytesOffered() const { return offered_; }        // replies and stream, taken or not
    std::uint64_t BytesSent() const { return sent_; }              // taken by the line
    // The far end's thread, so that a bench can leave it out; once the thread has ended (hung
    // up), what it had used by then.
    double CpuSeconds() const;

private:
    void Serve();
    // False when nothing could be read.
    bool TakeInput(std::string &pending);
    // False once the line is closed.
    bool Answer(const std::string &query, std::size_t number);
    void Send(const std::string &bytes, std::optional<std::chrono::milliseconds> dropAfter);

    PtyPair pty_{PtyPair::MasterMode::NonBlocking};
    int slave_ = -1;
    Options options_;
    std::mutex answersMutex_;
    // Shared with a reply in progress, so that answers set from inside it do not end it.
    std::shared_ptr<const Answers> answers_;
    mutable std::mutex recordMutex_;
    std::vector<Query> queries_;
    std::string received_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> offered_{0};
    std::atomic<std::uint64_t> sent_{0};
    clockid_t clock_{};
    // Held by the thread from its last CPU reading to its end, and by CpuSeconds while it reads
    // the thread's clock, which is gone with the thread.
    mutable std::mutex cpuMutex_;
    std::optional<double> cpuAtEnd_;
    std::thread thread_;
};

// Answers from a table: the replies in turn, one per query, and nothing once they run out.
FarEnd::Answers InTurn(std::vector<FarEnd::Reply> replies);

// A supply that answers by query: `greeting` in reply to "Hello...", ahead of its answer to
// the query that follows it, `voltage` to "u?\r" and `current` to "i?\r".
struct SupplyReplies {
    std::string greeting;
    std::string voltage = "U12.34_V\r";
    std::string current = "I0.52_A\r";
};
FarEnd::Answers ByQuery(SupplyReplies replies = {});

// A line lost during the port's wait for the answer to its next query: the far end hangs up a
// little after the query has come, once the port's write has seen its bytes taken, so that the
// loss is met by the port's look at what waits rather than by the write.
FarEnd::Answers HangUpInTheAnswerWait();

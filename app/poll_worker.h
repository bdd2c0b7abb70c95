#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/palette.h"

class TComPort;

// What one tick gave: its readings in the order it took them, and the error that ended it.
struct TickOutcome {
    struct Point {
        bool voltage;  // SeriesNap's; otherwise SeriesPrad's
        double value;
        std::string label;
        TColor colour;
    };
    std::vector<Point> points;
    std::exception_ptr error;
};

// The poll cycle's exchanges with the supply, on a thread of their own, so that the window
// answers all through a tick's 200 ms of waits.
//
// A thread rather than a cycle of notifiers and timers on the window's loop: the tick stays the
// one pollTick that meltrion-log and the fuzzer run, so the bytes, their order and the waits
// measured from the end of each write are the same by construction, and the port's operations
// may block as they do (a write returns once its bytes have left the wire) on every platform.
//
// The window lends the port to the thread for a tick and takes it back whenever it needs it
// itself ("Close", "Open", the port picker, the close box): from then on no operation of that
// tick reaches the port, one in progress is waited for (a write of a few bytes at most, about
// 13 ms at 2400 baud), and the tick's readings and error are dropped. The thread may still sleep
// out the answer wait it is in; it touches nothing the window owns meanwhile.
class PollWorker : public QObject {
    Q_OBJECT
public:
    explicit PollWorker(TComPort &port, QObject *parent = nullptr);
    ~PollWorker() override;

    // Starts a tick on the port. False when the last one is still running: a tick that is due
    // while another runs is left out rather than queued behind it.
    bool startTick();

    // The port is the caller's again, on the window's thread, when this returns.
    void takeBackPort();

signals:
    // On the window's thread, for each tick that ran to its end without being taken back.
    void tickEnded(const TickOutcome &outcome);

private:
    class LentLine;

    void run();
    TickOutcome runTick(std::uint64_t tick);
    void deliver(std::uint64_t tick, const TickOutcome &outcome);

    TComPort &port_;

    // Held by the thread through each operation on the port; the window takes it to wait for one.
    std::mutex portMutex_;
    std::atomic<std::uint64_t> lentTo_{0};  // the tick the port is lent to; 0 once taken back

    // The window's thread only: the last tick started, and the last taken back.
    std::uint64_t nextTick_ = 0;
    std::uint64_t takenBackUpTo_ = 0;

    std::mutex jobMutex_;
    std::condition_variable jobChanged_;
    std::uint64_t due_ = 0;  // the tick to run next; 0 when none
    bool running_ = false;
    bool quit_ = false;

    std::thread thread_;
};

#include "app/poll_worker.h"

#include <utility>

#include "acquisition/meter_line.h"
#include "acquisition/poll_cycle.h"
#include "acquisition/reading_series.h"
#include "serial/com_port.h"

namespace {

// Raised inside a tick whose port the window has taken back; ends the tick unseen.
struct PortTakenBack {};

// One line's readings as the tick gives them.
class TickPoints final : public ReadingSeries {
public:
    TickPoints(std::vector<TickOutcome::Point> &points, bool voltage) : points_(points), voltage_(voltage) {}
    void AddY(double value, const std::string &label, TColor colour) override
    {
        points_.push_back({voltage_, value, label, colour});
        ++count_;
    }
    int Count() const override { return count_; }

private:
    std::vector<TickOutcome::Point> &points_;
    bool voltage_;
    int count_ = 0;
};

} // namespace

// The port as one tick may use it: each operation only while the port is still lent to it.
class PollWorker::LentLine final : public MeterLine {
public:
    LentLine(PollWorker &worker, std::uint64_t tick) : worker_(worker), tick_(tick), line_(worker.port_) {}

    void WriteStr(const std::string &text) override
    {
        const auto lent = borrow();
        line_.WriteStr(text);
    }
    int InputCount() override
    {
        const auto lent = borrow();
        return line_.InputCount();
    }
    int ReadStr(std::string &text, int count) override
    {
        const auto lent = borrow();
        return line_.ReadStr(text, count);
    }

private:
    std::unique_lock<std::mutex> borrow()
    {
        std::unique_lock<std::mutex> lock(worker_.portMutex_);
        if (worker_.lentTo_ != tick_)
            throw PortTakenBack();
        return lock;
    }

    PollWorker &worker_;
    const std::uint64_t tick_;
    PortLine<TComPort> line_;
};

PollWorker::PollWorker(TComPort &port, QObject *parent)
    : QObject(parent), port_(port), thread_([this] { run(); })
{
}

PollWorker::~PollWorker()
{
    takeBackPort();
    {
        std::lock_guard<std::mutex> lock(jobMutex_);
        quit_ = true;
    }
    jobChanged_.notify_one();
    thread_.join();
}

bool PollWorker::startTick()
{
    {
        std::lock_guard<std::mutex> lock(jobMutex_);
        if (running_)
            return false;
        running_ = true;
        lentTo_ = ++nextTick_;
        due_ = nextTick_;
    }
    jobChanged_.notify_one();
    return true;
}

void PollWorker::takeBackPort()
{
    takenBackUpTo_ = nextTick_;
    // Before waiting for the operation in progress, so that the tick starts no other meanwhile.
    lentTo_ = 0;
    std::lock_guard<std::mutex> waitForTheOperation(portMutex_);
}

void PollWorker::run()
{
    std::unique_lock<std::mutex> lock(jobMutex_);
    for (;;) {
        jobChanged_.wait(lock, [this] { return quit_ || due_ != 0; });
        if (quit_)
            return;
        const std::uint64_t tick = std::exchange(due_, 0);
        lock.unlock();
        TickOutcome outcome = runTick(tick);
        // Posted before the next tick can start, so that the outcomes arrive in the ticks' order.
        QMetaObject::invokeMethod(this, [this, tick, outcome = std::move(outcome)] { deliver(tick, outcome); },
                                  Qt::QueuedConnection);
        lock.lock();
        running_ = false;
    }
}

TickOutcome PollWorker::runTick(std::uint64_t tick)
{
    TickOutcome outcome;
    LentLine line(*this, tick);
    TickPoints voltage(outcome.points, true);
    TickPoints current(outcome.points, false);
    try {
        pollTick(line, voltage, current);
    } catch (const PortTakenBack &) {
        // Nothing to say: the window drops what a tick it took the port from gave.
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return outcome;
}

void PollWorker::deliver(std::uint64_t tick, const TickOutcome &outcome)
{
    // Also a tick that had ended when the port was taken back, its outcome not yet here.
    if (tick > takenBackUpTo_)
        emit tickEnded(outcome);
}

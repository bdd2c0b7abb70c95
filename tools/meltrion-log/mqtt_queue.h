#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

// The messages for the broker that it has not acknowledged yet, oldest first, shared by the
// polling thread that adds them and the network thread that sends them. The front ones are in
// flight on the present connection; the rest wait. At most `bound` wait: a new message beyond
// that drops the oldest waiting one. Those in flight are never dropped, since they may have
// arrived already.
class MqttQueue {
public:
    struct Message {
        std::string topic;
        std::string payload;
    };

    explicit MqttQueue(std::size_t bound) : bound_(bound) {}

    // True when this message made the queue drop one, and it is the first drop since
    // takeUnreportedDrops.
    bool push(Message message);

    // Sends waiting messages in order while fewer than `inFlight` are in flight. `send`
    // returns the connection's id for the message, or nothing when the connection failed,
    // which ends the hand-over (false).
    bool handOver(std::size_t inFlight, const std::function<std::optional<int>(const Message &)> &send);
    // The broker has the message with this id: it leaves the queue.
    void acknowledge(int id);
    // The connection is gone: what was in flight waits again, to go first on the next one.
    void requeue();

    std::size_t size() const;
    std::size_t dropped() const;
    std::size_t takeUnreportedDrops();

private:
    struct Entry {
        Message message;
        int id;
    };

    const std::size_t bound_;
    mutable std::mutex mutex_;
    std::deque<Entry> entries_;
    std::size_t inFlight_ = 0;  // the front entries
    std::size_t dropped_ = 0;
    std::size_t unreported_ = 0;
};

#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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

    // What became of one message handed to the connection.
    struct Handing {
        enum Outcome {
            InFlight,  // under `id`, until acknowledged
            Dropped,   // it can never go: it leaves the queue
            Failed,    // the connection failed: the hand-over ends
        } outcome;
        int id = 0;
    };

    explicit MqttQueue(std::size_t bound) : bound_(bound) {}

    // True when this message made the queue drop one, and it is the first drop since
    // takeUnreportedDrops.
    bool push(Message message);

    // Hands over waiting messages in order while fewer than `inFlight` are in flight, `most`
    // at most. False when the connection failed on the way.
    bool handOver(std::size_t inFlight, std::size_t most, const std::function<Handing(const Message &)> &send);
    // The broker has the message with this id: it leaves the queue.
    std::optional<Message> acknowledge(int id);
    // The connection is gone: what was in flight waits again, to go first on the next one.
    // A message alone in flight when an accepted connection ended is one the broker may be
    // refusing by hanging up; after `mostTries` such ends it is given up and returned.
    std::optional<Message> requeue(bool accepted, int mostTries);

    std::size_t size() const;
    std::size_t inFlight() const;
    bool hasWaiting() const;
    std::size_t dropped() const;
    std::size_t takeUnreportedDrops();

private:
    struct Entry {
        Message message;
        int id = 0;
        int tries = 0;  // connections that ended with this message alone in flight
    };

    const std::size_t bound_;
    mutable std::mutex mutex_;
    std::deque<Entry> entries_;
    std::size_t inFlight_ = 0;  // the front entries
    std::size_t dropped_ = 0;
    std::size_t unreported_ = 0;
};

#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The messages for the broker that it has not acknowledged yet, oldest first, shared by the
// polling thread that adds them and the network thread that sends them. Some are in flight on
// the present connection; the rest wait. At most `bound` wait: a new message beyond that drops
// the oldest waiting one. Those in flight are never dropped, since they may have arrived
// already.
//
// A broker may refuse a message by hanging up, which tells nothing of which message it was.
// So whatever was in flight together when an accepted connection ended is suspect, and each
// suspect goes alone, one at a time; a message alone in flight at such an end has had a try,
// and after its last try it is given up. A topic that a broker refused this way (`refusedTopic`)
// costs its own messages only: they wait until nothing else does, go alone, and one try each.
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

    using TopicTest = std::function<bool(const std::string &topic)>;

    explicit MqttQueue(std::size_t bound) : bound_(bound) {}

    // True when this message made the queue drop one, and it is the first drop since
    // takeUnreportedDrops.
    bool push(Message message);

    // Hands over waiting messages in order while fewer than `inFlight` are in flight, `most`
    // at most; a message that goes alone only when nothing is in flight, and nothing after it.
    // `othersInFlight`: something besides the queue's messages is in flight (the status).
    // False when the connection failed on the way.
    bool handOver(std::size_t inFlight, std::size_t most, const std::function<Handing(const Message &)> &send,
                  const TopicTest &refusedTopic = nullptr, bool othersInFlight = false);
    // The broker has the message with this id: it leaves the queue.
    std::optional<Message> acknowledge(int id);
    // The connection is gone: what was in flight waits again, to go first on the next one.
    // `othersInFlight`: something besides the queue's messages was in flight at the end.
    // Returns the message given up, if any.
    std::optional<Message> requeue(bool accepted, int mostTries, const TopicTest &refusedTopic = nullptr,
                                   bool othersInFlight = false);

    std::size_t size() const;
    std::size_t inFlight() const;
    bool hasWaiting() const;
    std::size_t dropped() const;
    std::size_t takeUnreportedDrops();

private:
    struct Entry {
        Message message;
        int id = 0;
        bool inFlight = false;
        bool suspect = false;  // in flight with others when an accepted connection ended
        int tries = 0;         // connections that ended with this message alone in flight
    };

    bool alone(const Entry &entry, const TopicTest &refusedTopic) const;
    std::deque<Entry>::iterator nextToSend(const TopicTest &refusedTopic);

    const std::size_t bound_;
    mutable std::mutex mutex_;
    std::deque<Entry> entries_;
    std::size_t inFlight_ = 0;
    bool aloneInFlight_ = false;
    std::size_t dropped_ = 0;
    std::size_t unreported_ = 0;
};

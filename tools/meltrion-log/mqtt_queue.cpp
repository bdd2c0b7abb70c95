/*
 * Holds messages in one deque from push until they are acknowledged, given up or dropped, with one
 * mutex over all of it. handOver marks entries as in flight where they stand, so requeue only
 * clears the mark and they are first in line again. inFlight_ equals the number of marked entries
 * whenever the mutex is free. The private helpers take no lock, because handOver already holds it
 * when it calls them.
 */
#include "tools/meltrion-log/mqtt_queue.h"

#include <algorithm>
#include <utility>

namespace {

bool isRefused(const MqttQueue::TopicTest &refusedTopic, const std::string &topic)
{
    return refusedTopic && refusedTopic(topic);
}

}  // namespace

bool MqttQueue::push(Message message)
{
    std::lock_guard lock(mutex_);
    bool firstDrop = false;
    // Only waiting messages count against the bound: with bound 3, five entries and two in flight,
    // three wait, so the oldest of those goes.
    if (entries_.size() - inFlight_ >= bound_) {
        entries_.erase(std::find_if(entries_.begin(), entries_.end(), [](const Entry &e) { return !e.inFlight; }));
        ++dropped_;
        firstDrop = unreported_++ == 0;
    }
    entries_.push_back({std::move(message)});
    return firstDrop;
}

bool MqttQueue::alone(const Entry &entry, const TopicTest &refusedTopic) const
{
    return entry.suspect || isRefused(refusedTopic, entry.message.topic);
}

// The oldest waiting message, those on a refused topic only when nothing else waits.
std::deque<MqttQueue::Entry>::iterator MqttQueue::nextToSend(const TopicTest &refusedTopic)
{
    auto deferred = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->inFlight)
            continue;
        if (!isRefused(refusedTopic, it->message.topic))
            return it;
        // Only the first one is kept, so messages on refused topics also leave oldest first.
        if (deferred == entries_.end())
            deferred = it;
    }
    return deferred;
}

bool MqttQueue::handOver(std::size_t inFlight, std::size_t most, const std::function<Handing(const Message &)> &send,
                         const TopicTest &refusedTopic, bool othersInFlight)
{
    // Held while send runs, so acknowledge cannot look for an id before it is stored below; send
    // must not call back into the queue, since the mutex is not recursive.
    std::lock_guard lock(mutex_);
    for (std::size_t handed = 0; handed < most && inFlight_ < inFlight && !aloneInFlight_; ++handed) {
        const auto next = nextToSend(refusedTopic);
        if (next == entries_.end())
            break;
        const bool goesAlone = alone(*next, refusedTopic);
        // Stopping here, rather than looking further, lets the flight drain and keeps later
        // messages from overtaking this one.
        if (goesAlone && (inFlight_ > 0 || othersInFlight))
            break;
        const Handing handing = send(next->message);
        if (handing.outcome == Handing::Failed)
            return false;
        if (handing.outcome == Handing::Dropped) {
            entries_.erase(next);
            continue;
        }
        next->inFlight = true;
        next->id = handing.id;
        ++inFlight_;
        aloneInFlight_ = goesAlone;
    }
    return true;
}

std::optional<MqttQueue::Message> MqttQueue::acknowledge(int id)
{
    std::lock_guard lock(mutex_);
    // A requeued entry keeps its old id, so only entries in flight may match.
    const auto it = std::find_if(entries_.begin(), entries_.end(), [id](const Entry &e) { return e.inFlight && e.id == id; });
    if (it == entries_.end())
        return std::nullopt;
    Message message = std::move(it->message);
    entries_.erase(it);
    --inFlight_;
    aloneInFlight_ = false;
    return message;
}

std::optional<MqttQueue::Message> MqttQueue::requeue(bool accepted, int mostTries, const TopicTest &refusedTopic,
                                                     bool othersInFlight)
{
    std::lock_guard lock(mutex_);
    const bool together = othersInFlight || inFlight_ > 1;
    std::optional<Message> given;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (!it->inFlight) {
            ++it;
            continue;
        }
        it->inFlight = false;
        if (accepted && together) {
            it->suspect = true;
        } else if (accepted) {
            it->suspect = false;
            const int tries = isRefused(refusedTopic, it->message.topic) ? 1 : mostTries;
            // With mostTries 3 the third lone end gives the message up; on a refused topic the
            // first one does.
            if (++it->tries >= tries) {
                // This branch runs with at most one message in flight, so given is set at most
                // once.
                given = std::move(it->message);
                it = entries_.erase(it);
                continue;
            }
        }
        ++it;
    }
    inFlight_ = 0;
    aloneInFlight_ = false;
    return given;
}

std::size_t MqttQueue::size() const
{
    std::lock_guard lock(mutex_);
    return entries_.size();
}

std::size_t MqttQueue::inFlight() const
{
    std::lock_guard lock(mutex_);
    return inFlight_;
}

bool MqttQueue::hasWaiting() const
{
    std::lock_guard lock(mutex_);
    return entries_.size() > inFlight_;
}

std::size_t MqttQueue::dropped() const
{
    std::lock_guard lock(mutex_);
    return dropped_;
}

std::size_t MqttQueue::takeUnreportedDrops()
{
    std::lock_guard lock(mutex_);
    return std::exchange(unreported_, 0);
}

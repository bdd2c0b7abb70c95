#include "tools/meltrion-log/mqtt_queue.h"

#include <algorithm>
#include <utility>

bool MqttQueue::push(Message message)
{
    std::lock_guard lock(mutex_);
    bool firstDrop = false;
    if (entries_.size() - inFlight_ >= bound_) {
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(inFlight_));
        ++dropped_;
        firstDrop = unreported_++ == 0;
    }
    entries_.push_back({std::move(message)});
    return firstDrop;
}

bool MqttQueue::handOver(std::size_t inFlight, std::size_t most, const std::function<Handing(const Message &)> &send)
{
    std::lock_guard lock(mutex_);
    for (std::size_t handed = 0; handed < most && inFlight_ < entries_.size() && inFlight_ < inFlight; ++handed) {
        const Handing handing = send(entries_[inFlight_].message);
        if (handing.outcome == Handing::Failed)
            return false;
        if (handing.outcome == Handing::Dropped)
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(inFlight_));
        else
            entries_[inFlight_++].id = handing.id;
    }
    return true;
}

std::optional<MqttQueue::Message> MqttQueue::acknowledge(int id)
{
    std::lock_guard lock(mutex_);
    const auto end = entries_.begin() + static_cast<std::ptrdiff_t>(inFlight_);
    const auto it = std::find_if(entries_.begin(), end, [id](const Entry &e) { return e.id == id; });
    if (it == end)
        return std::nullopt;
    Message message = std::move(it->message);
    entries_.erase(it);
    --inFlight_;
    return message;
}

std::optional<MqttQueue::Message> MqttQueue::requeue(bool accepted, int mostTries)
{
    std::lock_guard lock(mutex_);
    const bool alone = accepted && inFlight_ == 1;
    inFlight_ = 0;
    if (!alone || ++entries_.front().tries < mostTries)
        return std::nullopt;
    Message message = std::move(entries_.front().message);
    entries_.pop_front();
    return message;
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

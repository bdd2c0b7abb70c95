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
    entries_.push_back({std::move(message), 0});
    return firstDrop;
}

bool MqttQueue::handOver(std::size_t inFlight, const std::function<std::optional<int>(const Message &)> &send)
{
    std::lock_guard lock(mutex_);
    while (inFlight_ < entries_.size() && inFlight_ < inFlight) {
        const std::optional<int> id = send(entries_[inFlight_].message);
        if (!id)
            return false;
        entries_[inFlight_++].id = *id;
    }
    return true;
}

void MqttQueue::acknowledge(int id)
{
    std::lock_guard lock(mutex_);
    const auto end = entries_.begin() + static_cast<std::ptrdiff_t>(inFlight_);
    const auto it = std::find_if(entries_.begin(), end, [id](const Entry &e) { return e.id == id; });
    if (it != end) {
        entries_.erase(it);
        --inFlight_;
    }
}

void MqttQueue::requeue()
{
    std::lock_guard lock(mutex_);
    inFlight_ = 0;
}

std::size_t MqttQueue::size() const
{
    std::lock_guard lock(mutex_);
    return entries_.size();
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

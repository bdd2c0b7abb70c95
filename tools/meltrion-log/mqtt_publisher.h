#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

#include "tools/meltrion-log/mqtt_settings.h"
#include "tools/meltrion-log/reading.h"

// The publisher could not start: the broker refused us or could not be reached, or the
// system gave it no wake-up event; what() says why.
class EMqttStart : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Publishes readings and tick errors to an MQTT broker at QoS 1 from a thread of its own, so
// that polling never waits for the network. Messages wait in a bounded queue, in order, until
// the broker has acknowledged them; while the broker is away they stay there (the oldest
// waiting dropped first once the queue is full) and the connection is tried again on the
// RetrySchedule, on each of the host's addresses in turn; once it is back they go out at `rate`
// messages a second at most, so that the broker's queues for slow subscribers keep up. MQTT 5
// where the broker speaks it, so that a message it refuses is said; 3.1.1 where it refuses 5 or
// hangs up on it. A message the broker refuses by hanging up is found by sending the suspects
// alone (MqttQueue). A broker that acknowledges nothing for a while is said. <prefix>/status
// holds "online" while connected and "offline" after a clean end, and the broker's last will
// sets "offline" when the connection dies.
class MqttPublisher {
public:
    // Connects and waits for the broker's answer; raises EMqttStart with its reason, the
    // system's where it cannot start at all.
    explicit MqttPublisher(const MqttSettings &settings);
    ~MqttPublisher();
    MqttPublisher(const MqttPublisher &) = delete;
    MqttPublisher &operator=(const MqttPublisher &) = delete;

    void publish(const Reading &reading);
    // A line as standard error shows it.
    void publishError(const std::string &line);

    // Sends what is still queued, taking at most `patience`, marks the status "offline" and
    // disconnects. The number of messages that never reached the broker or that it refused
    // (dropped from a full queue, still queued, refused), each count said on standard error.
    // A later call gives that number again, and says nothing.
    std::size_t finish(std::chrono::milliseconds patience);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

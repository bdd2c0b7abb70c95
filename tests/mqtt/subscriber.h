#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct mosquitto;

struct Received {
    std::string topic;
    std::string payload;
    bool retained;
    std::chrono::system_clock::time_point at;  // when it arrived
};

// A libmosquitto client subscribed at QoS 1 to one topic filter on the broker's plain port.
// It reconnects by itself when the broker comes back, and subscribes again. A slow one takes
// `perMessage` over each message, as a subscriber writing each to a database would.
class Subscriber {
public:
    Subscriber(int port, const std::string &filter, std::chrono::milliseconds perMessage = std::chrono::milliseconds(0));
    ~Subscriber();
    Subscriber(const Subscriber &) = delete;
    Subscriber &operator=(const Subscriber &) = delete;

    std::vector<Received> Messages();
    // Until the broker has confirmed the subscription `count` times in all; false at the timeout.
    bool WaitForSubscriptions(int count, std::chrono::seconds timeout = std::chrono::seconds(60));
    // Waits until the messages so far satisfy `done`; false at the timeout.
    bool WaitFor(const std::function<bool(const std::vector<Received> &)> &done,
                 std::chrono::seconds timeout = std::chrono::seconds(60));

private:
    mosquitto *client_;
    std::string filter_;
    std::chrono::milliseconds perMessage_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Received> messages_;
    int subscriptions_ = 0;
};

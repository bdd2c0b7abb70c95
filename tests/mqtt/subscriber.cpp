/*
 * Collects MQTT messages on libmosquitto's network thread and lets a test thread wait for them.
 * The callbacks run on that thread, change the message list and the subscription count under one
 * mutex, and wake the waiters through one condition variable. Construction ends only after the
 * first subscription is confirmed.
 */
#include "tests/mqtt/subscriber.h"

#include <stdexcept>
#include <thread>

#include <mosquitto.h>

Subscriber::Subscriber(int port, const std::string &filter, std::chrono::milliseconds perMessage)
    : filter_(filter), perMessage_(perMessage)
{
    mosquitto_lib_init();
    client_ = mosquitto_new(nullptr, true, this);
    // Subscribing here, not once after connecting, renews the subscription on each reconnect. The
    // client asks for a clean session, so the broker keeps none for it.
    mosquitto_connect_callback_set(client_, [](mosquitto *client, void *self, int rc) {
        if (rc == 0)
            mosquitto_subscribe(client, nullptr, static_cast<Subscriber *>(self)->filter_.c_str(), 1);
    });
    mosquitto_subscribe_callback_set(client_, [](mosquitto *, void *self, int, int, const int *) {
        auto *subscriber = static_cast<Subscriber *>(self);
        std::lock_guard lock(subscriber->mutex_);
        ++subscriber->subscriptions_;
        subscriber->changed_.notify_all();
    });
    mosquitto_message_callback_set(client_, [](mosquitto *, void *self, const mosquitto_message *message) {
        auto *subscriber = static_cast<Subscriber *>(self);
        // Sleeps before taking the lock, so a slow subscriber delays the network thread but not
        // callers reading the messages.
        std::this_thread::sleep_for(subscriber->perMessage_);
        std::lock_guard lock(subscriber->mutex_);
        subscriber->messages_.push_back(
            {message->topic, std::string(static_cast<const char *>(message->payload), message->payloadlen),
             message->retain, std::chrono::system_clock::now()});
        subscriber->changed_.notify_all();
    });
    if (mosquitto_connect(client_, "127.0.0.1", port, 10) != MOSQ_ERR_SUCCESS || mosquitto_loop_start(client_) != MOSQ_ERR_SUCCESS)
        throw std::runtime_error("the subscriber cannot connect");
    if (!WaitForSubscriptions(1))
        throw std::runtime_error("the broker did not confirm the subscription");
}

Subscriber::~Subscriber()
{
    // Disconnecting first ends the network loop instead of letting it reconnect. The client is
    // destroyed only after its thread has stopped.
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, true);
    mosquitto_destroy(client_);
    mosquitto_lib_cleanup();
}

std::vector<Received> Subscriber::Messages()
{
    std::lock_guard lock(mutex_);
    return messages_;
}

bool Subscriber::WaitForSubscriptions(int count, std::chrono::seconds timeout)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return subscriptions_ >= count; });
}

bool Subscriber::WaitFor(const std::function<bool(const std::vector<Received> &)> &done, std::chrono::seconds timeout)
{
    std::unique_lock lock(mutex_);
    // `done` runs with the mutex held, so it must not call back into this object.
    return changed_.wait_for(lock, timeout, [&] { return done(messages_); });
}

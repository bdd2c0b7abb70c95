#include "tools/meltrion-log/mqtt_publisher.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include <mosquitto.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tools/meltrion-log/diagnostics.h"
#include "tools/meltrion-log/mqtt_queue.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kKeepAliveSeconds = 10;
constexpr std::chrono::seconds kFirstBackoff = 1s;
constexpr std::chrono::seconds kLongestBackoff = 30s;
// From the start of a connection attempt to the broker's answer.
constexpr std::chrono::seconds kConnectPatience = 10s;
// Messages handed to the library and not yet acknowledged: libmosquitto's own default bound,
// so that it never holds a queue of its own beside ours.
constexpr std::size_t kInFlight = 20;
// How long one wait of the network loop lasts at most; the keep-alive needs a look now and then.
constexpr std::chrono::milliseconds kLongestWait = 1000ms;

constexpr char kOnline[] = "online";
constexpr char kOffline[] = "offline";

// libmosquitto wants one init before any client and one cleanup after the last.
struct Library {
    Library() { mosquitto_lib_init(); }
    ~Library() { mosquitto_lib_cleanup(); }
};

int millis(Clock::duration d)
{
    return static_cast<int>(std::clamp<long long>(std::chrono::ceil<std::chrono::milliseconds>(d).count(), 0,
                                                  kLongestWait.count()));
}

}  // namespace

std::string readingJson(const Reading &reading)
{
    return "{\"time\":\"" + reading.time + "\",\"x\":" + std::to_string(reading.x) + ",\"y\":" +
           readingText(reading.y) + "}";
}

struct MqttPublisher::Impl {
    explicit Impl(const MqttSettings &s)
        : settings(s), address(s.url.host + ":" + std::to_string(s.url.port)), statusTopic(s.prefix + "/status"),
          queue(s.queueBound)
    {
        static const Library library;
    }

    // --- fixed from the start, or safe to use from either thread
    const MqttSettings settings;
    const std::string address;
    const std::string statusTopic;
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    MqttQueue queue;

    // --- shared with the caller's thread, under `mutex`
    std::mutex mutex;
    std::condition_variable startDecided;
    enum class Start { Pending, Done, Failed } start = Start::Pending;
    std::string startError;
    bool stop = false;
    bool finishing = false;
    Clock::time_point finishBy;

    // --- the network thread's own
    mosquitto *client = nullptr;
    bool connected = false;  // the broker accepted the present connection
    Clock::time_point connectBy;
    std::string refusal;  // the broker's reason for turning the present connection down
    std::string lastLog;  // the library's latest error message (TLS failures land here)
    std::chrono::seconds backoff = kFirstBackoff;
    Clock::time_point nextAttempt;
    bool away = false;  // the loss of the broker has been told
    std::string lastFailure;
    int offlineMid = -1;
    bool offlineAcknowledged = false;

    std::thread thread;

    void enqueue(std::string topic, std::string payload)
    {
        if (queue.push({std::move(topic), std::move(payload)}))
            diagnose("MQTT queue full (" + std::to_string(settings.queueBound) +
                     " messages): dropping the oldest until the broker takes them");
        wakeUp();
    }

    void wakeUp()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write(wake, &one, sizeof one);
    }

    // The network thread: connects, hands over the queue, reconnects with backoff.
    void run()
    {
        // A socket write to a broker that went away raises SIGPIPE in the writing thread;
        // here it stays pending and the write fails with EPIPE, while a closed standard
        // output still ends the logger as usual.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

        while (!over()) {
            if (!client) {
                if (Clock::now() < nextAttempt)
                    wait(nextAttempt);
                else
                    connectPort();
                continue;
            }
            if (connected && !handOver())
                continue;
            if (connected && offlineMid < 0 && drained())
                sendOffline();
            if (offlineAcknowledged) {
                mosquitto_disconnect(client);
                mosquitto_loop_write(client, 1);
                break;
            }
            serve();
        }
        destroy();
    }

    bool over()
    {
        std::lock_guard lock(mutex);
        return stop || (finishing && Clock::now() >= finishBy);
    }

    bool drained()
    {
        std::lock_guard lock(mutex);
        return finishing && queue.size() == 0;
    }

    void wait(Clock::time_point until)
    {
        {
            std::lock_guard lock(mutex);
            if (finishing)
                until = std::min(until, finishBy);
        }
        pollfd p{wake, POLLIN, 0};
        if (poll(&p, 1, millis(until - Clock::now())) > 0)
            drain();
    }

    void drain()
    {
        std::uint64_t count;
        [[maybe_unused]] const auto got = read(wake, &count, sizeof count);
    }

    void connectPort()
    {
        client = mosquitto_new(nullptr, true, this);
        if (!client) {
            fail(std::strerror(errno));
            return;
        }
        connected = false;
        refusal.clear();
        lastLog.clear();
        mosquitto_connect_callback_set(client, [](mosquitto *, void *self, int rc) {
            static_cast<Impl *>(self)->onConnected(rc);
        });
        mosquitto_publish_callback_set(client, [](mosquitto *, void *self, int mid) {
            static_cast<Impl *>(self)->acknowledged(mid);
        });
        mosquitto_log_callback_set(client, [](mosquitto *, void *self, int level, const char *text) {
            if (level & MOSQ_LOG_ERR)
                static_cast<Impl *>(self)->lastLog = text;
        });
        mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        if (!settings.url.user.empty())
            mosquitto_username_pw_set(client, settings.url.user.c_str(),
                                      settings.password ? settings.password->c_str() : nullptr);
        mosquitto_will_set(client, statusTopic.c_str(), sizeof kOffline - 1, kOffline, 1, true);
        if (settings.url.tls && !setUpTls())
            return;
        const int rc = mosquitto_connect_async(client, settings.url.host.c_str(), settings.url.port,
                                               kKeepAliveSeconds);
        if (rc != MOSQ_ERR_SUCCESS) {
            fail(reason(rc));
            return;
        }
        connectBy = Clock::now() + kConnectPatience;
    }

    bool setUpTls()
    {
        // Verification of the broker's certificate and name stays on: the library checks both
        // unless told to be insecure, which we never do.
        const int rc = settings.caFile.empty()
                           ? mosquitto_int_option(client, MOSQ_OPT_TLS_USE_OS_CERTS, 1)
                           : mosquitto_tls_set(client, settings.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            fail(rc == MOSQ_ERR_INVAL ? "CA file " + settings.caFile + " cannot be read" : reason(rc));
            return false;
        }
        return true;
    }

    // Called by the library inside Serve.
    void onConnected(int rc)
    {
        if (rc != 0) {
            refusal = withoutFullStop(mosquitto_connack_string(rc));
            return;
        }
        connected = true;
        backoff = kFirstBackoff;
        mosquitto_publish(client, nullptr, statusTopic.c_str(), sizeof kOnline - 1, kOnline, 1, true);
        {
            std::lock_guard lock(mutex);
            if (start == Start::Pending) {
                start = Start::Done;
                startDecided.notify_all();
            }
        }
        const std::size_t waiting = queue.size();
        const std::size_t droppedNow = queue.takeUnreportedDrops();
        if (away)
            diagnose("MQTT broker " + address + " is back; sending the " + std::to_string(waiting) +
                     " messages that waited" +
                     (droppedNow ? ", " + std::to_string(droppedNow) + " older ones were dropped" : ""));
        away = false;
        lastFailure.clear();
    }

    // Called by the library inside Serve, once the broker has the message.
    void acknowledged(int mid)
    {
        if (mid == offlineMid) {
            offlineAcknowledged = true;
            return;
        }
        queue.acknowledge(mid);
    }

    // False when the connection failed on the way.
    bool handOver()
    {
        int failure = MOSQ_ERR_SUCCESS;
        const bool handed = queue.handOver(kInFlight, [&](const MqttQueue::Message &message) -> std::optional<int> {
            int mid = 0;
            failure = mosquitto_publish(client, &mid, message.topic.c_str(), static_cast<int>(message.payload.size()),
                                        message.payload.data(), 1, false);
            if (failure != MOSQ_ERR_SUCCESS)
                return std::nullopt;
            return mid;
        });
        if (!handed)
            fail(reason(failure));
        return handed;
    }

    void sendOffline()
    {
        const int rc = mosquitto_publish(client, &offlineMid, statusTopic.c_str(), sizeof kOffline - 1, kOffline, 1, true);
        if (rc != MOSQ_ERR_SUCCESS)
            fail(reason(rc));
    }

    // One wait on the socket and the wake-up, then the library's reading, writing and
    // keep-alive.
    void serve()
    {
        auto until = Clock::now() + kLongestWait;
        if (!connected)
            until = std::min(until, connectBy);
        {
            std::lock_guard lock(mutex);
            if (finishing)
                until = std::min(until, finishBy);
        }
        pollfd fds[2] = {{wake, POLLIN, 0},
                         {mosquitto_socket(client),
                          static_cast<short>(POLLIN | (mosquitto_want_write(client) ? POLLOUT : 0)), 0}};
        if (poll(fds, 2, millis(until - Clock::now())) < 0 && errno != EINTR) {
            fail(std::strerror(errno));
            return;
        }
        if (fds[0].revents & POLLIN)
            drain();
        int rc = MOSQ_ERR_SUCCESS;
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR))
            rc = mosquitto_loop_read(client, 1);
        if (rc == MOSQ_ERR_SUCCESS && mosquitto_want_write(client))
            rc = mosquitto_loop_write(client, 1);
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_loop_misc(client);
        if (!refusal.empty())
            fail(refusal);
        else if (rc != MOSQ_ERR_SUCCESS)
            fail(reason(rc));
        else if (fds[1].revents & (POLLHUP | POLLERR))
            // A TLS handshake on a refused connection keeps the library trying, unaware.
            fail(socketError(fds[1].fd));
        else if (!connected && Clock::now() >= connectBy)
            fail("no answer within " + std::to_string(kConnectPatience.count()) + " s");
    }

    static std::string socketError(int socket)
    {
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0)
            return std::strerror(error);
        return "the connection was refused or closed at the other end";
    }

    std::string reason(int rc) const
    {
        if (rc == MOSQ_ERR_EAI)
            return "the host name cannot be looked up";
        if (rc == MOSQ_ERR_ERRNO)
            return std::strerror(errno);
        if (rc == MOSQ_ERR_TLS && !lastLog.empty())
            return lastLog;
        return withoutFullStop(mosquitto_strerror(rc));
    }

    // The library's texts end in a full stop; ours go on behind them.
    static std::string withoutFullStop(std::string text)
    {
        if (!text.empty() && text.back() == '.')
            text.pop_back();
        return text;
    }

    // The present connection is over: its unacknowledged messages go again on the next one,
    // which is tried after the backoff.
    void fail(const std::string &reason)
    {
        destroy();
        {
            queue.requeue();
            std::lock_guard lock(mutex);
            if (start == Start::Pending) {
                start = Start::Failed;
                startError = reason;
                stop = true;
                startDecided.notify_all();
                return;
            }
        }
        if (!away)
            diagnose("MQTT broker " + address + " lost: " + reason + "; readings wait in memory until it is back");
        else if (reason != lastFailure)
            diagnose("MQTT broker " + address + " still away: " + reason);
        away = true;
        lastFailure = reason;
        nextAttempt = Clock::now() + backoff;
        backoff = std::min(backoff * 2, kLongestBackoff);
    }

    void destroy()
    {
        if (client)
            mosquitto_destroy(client);
        client = nullptr;
        connected = false;
        offlineMid = -1;
        offlineAcknowledged = false;
    }
};

MqttPublisher::MqttPublisher(const MqttSettings &settings) : impl_(std::make_unique<Impl>(settings))
{
    impl_->thread = std::thread([this] { impl_->run(); });
    std::unique_lock lock(impl_->mutex);
    impl_->startDecided.wait(lock, [this] { return impl_->start != Impl::Start::Pending; });
    if (impl_->start == Impl::Start::Failed) {
        const std::string error = "MQTT broker " + impl_->address + ": " + impl_->startError;
        lock.unlock();
        impl_->thread.join();
        throw EMqttStart(error);
    }
}

MqttPublisher::~MqttPublisher()
{
    if (impl_->thread.joinable()) {
        {
            std::lock_guard lock(impl_->mutex);
            impl_->stop = true;
        }
        impl_->wakeUp();
        impl_->thread.join();
    }
    close(impl_->wake);
}

void MqttPublisher::publish(const Reading &reading)
{
    impl_->enqueue(impl_->settings.prefix + "/" + reading.series, readingJson(reading));
}

void MqttPublisher::publishError(const std::string &line)
{
    impl_->enqueue(impl_->settings.prefix + "/error", line);
}

std::size_t MqttPublisher::finish(std::chrono::milliseconds patience)
{
    {
        std::lock_guard lock(impl_->mutex);
        impl_->finishing = true;
        impl_->finishBy = Clock::now() + patience;
    }
    impl_->wakeUp();
    impl_->thread.join();
    const std::size_t dropped = impl_->queue.dropped();
    const std::size_t left = impl_->queue.size();
    if (dropped)
        diagnose(std::to_string(dropped) + " messages were dropped from the full MQTT queue");
    if (left)
        diagnose(std::to_string(left) + " messages never reached the MQTT broker " + impl_->address);
    return dropped + left;
}

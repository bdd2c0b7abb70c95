#include "tools/meltrion-log/mqtt_publisher.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <csignal>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "tools/meltrion-log/diagnostics.h"
#include "tools/meltrion-log/mqtt_addresses.h"
#include "tools/meltrion-log/mqtt_broker_connection.h"
#include "tools/meltrion-log/mqtt_message.h"
#include "tools/meltrion-log/mqtt_pacer.h"
#include "tools/meltrion-log/mqtt_queue.h"
#include "tools/meltrion-log/mqtt_retry_schedule.h"
#include "tools/meltrion-log/mqtt_tls.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Messages handed to the library and not yet acknowledged: libmosquitto's own default bound,
// so that it never holds a queue of its own beside ours.
constexpr std::size_t kInFlight = 20;
// How long one wait lasts at most; the keep-alive needs a look now and then.
constexpr std::chrono::milliseconds kLongestWait = 1000ms;
// Connections that may end while one message is alone in flight before it counts as refused.
constexpr int kMostTries = 3;
// Messages in flight and none acknowledged for this long: the broker is said to take none.
constexpr std::chrono::seconds kSilence = 10s;

constexpr char kOnline[] = "online";
constexpr char kOffline[] = "offline";

// The descriptor that wakes the network thread, closed with the publisher however its start
// ends.
struct WakeEvent {
    const int fd;

    WakeEvent() : fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        if (fd < 0)
            throw EMqttStart(std::string("MQTT publisher: unable to make its wake-up event: ") + std::strerror(errno));
    }
    ~WakeEvent() { close(fd); }
    WakeEvent(const WakeEvent &) = delete;
    WakeEvent &operator=(const WakeEvent &) = delete;
};

}  // namespace

struct MqttPublisher::Impl {
    explicit Impl(const MqttSettings &s)
        : settings(s), address(s.url.host + ":" + std::to_string(s.url.port)), statusTopic(s.prefix + "/status"),
          queue(s.queueBound), pacer(s.rate)
    {
    }

    // --- fixed from the start, or safe to use from either thread
    const MqttSettings settings;
    const std::string address;
    const std::string statusTopic;
    const WakeEvent wakeEvent;
    const int wake = wakeEvent.fd;
    MqttQueue queue;

    // --- shared with the caller's thread, under `mutex`
    std::mutex mutex;
    std::condition_variable startDecided;
    enum class Start { Pending, Done, Failed } start = Start::Pending;
    std::string startError;
    bool stop = false;
    bool finishing = false;
    Clock::time_point finishBy;

    // --- the network thread's own, and the caller's once it has ended
    std::unique_ptr<BrokerConnection> connection;
    std::vector<std::string> addresses;  // the host's, looked up at the start of each round
    std::size_t nextAddress = 0;         // the one to try next in this round
    MqttVersion version = MqttVersion::V5;
    bool hungUpOnVersion5 = false;  // the broker closed the connection on an MQTT 5 CONNECT
    bool tookVersion5 = false;      // it took one, so a later hang-up is no word on the version
    bool toldNoDenials = false;     // that a 3.1.1 broker cannot report a refused message
    RetrySchedule retries;
    Clock::time_point nextAttempt;
    // No address took a connection: until the next attempt, a look now and then whether one
    // does, so that the logger is back soon after the broker even when the next attempt is far.
    bool unreached = false;
    Clock::time_point nextProbe;
    bool away = false;  // the loss of the broker has been told
    std::string lastFailure;
    Pacer pacer;
    // The status "online" in flight on this connection, and what the broker's hang-ups told
    // of it: like a queued message, suspect when it was in flight with others, given up after
    // the tries alone; given up, no status goes again, so that it costs the status only.
    int onlineId = -1;
    bool statusSuspect = false;
    int statusTries = 0;
    bool statusRefused = false;
    int offlineId = -1;
    bool offlineAcknowledged = false;
    std::size_t refused = 0;
    std::set<std::pair<std::string, std::string>> toldRefusals;
    std::set<std::string> hungUpTopics;  // topics a broker refused by hanging up
    // When the broker last acknowledged anything, or messages went in flight after none were.
    Clock::time_point progressAt;
    bool toldSilence = false;

    std::thread thread;
    std::optional<std::size_t> undelivered;  // what finish() found, once it has run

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
            if (!connection) {
                if (Clock::now() >= nextAttempt)
                    open();
                else if (!probe())
                    waitForWake(std::min(nextAttempt, nextProbe));
                continue;
            }
            if (connection->isAccepted()) {
                if (!handOver())
                    continue;
                if (offlineId < 0 && !offlineAcknowledged && drained() && !sayOffline())
                    continue;
            }
            if (offlineAcknowledged) {
                connection->disconnect();
                break;
            }
            if (const auto end = connection->serve(wake, nextLook()))
                ended(*end);
            else
                watchSilence();
        }
        connection.reset();
    }

    // The caller's deadline for the end, where one is set.
    Clock::time_point withinDeadline(Clock::time_point until)
    {
        std::lock_guard lock(mutex);
        return finishing ? std::min(until, finishBy) : until;
    }

    bool over()
    {
        {
            std::lock_guard lock(mutex);
            if (stop)
                return true;
        }
        return withinDeadline(Clock::time_point::max()) <= Clock::now();
    }

    bool drained()
    {
        std::lock_guard lock(mutex);
        return finishing && queue.size() == 0;
    }

    bool anythingInFlight() const { return onlineId >= 0 || queue.inFlight() > 0; }

    // When the network loop has to look again: the keep-alive, the pacer's next message, the end.
    Clock::time_point nextLook()
    {
        Clock::time_point until = Clock::now() + kLongestWait;
        if (connection->isAccepted() && queue.hasWaiting() && queue.inFlight() < kInFlight)
            until = std::min(until, pacer.next());
        return withinDeadline(until);
    }

    void waitForWake(Clock::time_point until)
    {
        until = withinDeadline(until);
        pollfd p{wake, POLLIN, 0};
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        if (poll(&p, 1, static_cast<int>(std::clamp<long long>(wait, 0, kLongestWait.count()))) > 0) {
            std::uint64_t count;
            [[maybe_unused]] const auto got = read(wake, &count, sizeof count);
        }
    }

    // A broker that keeps the connection and acknowledges nothing: a user it lets publish
    // nothing (RabbitMQ without write permission), or one overloaded.
    void watchSilence()
    {
        if (toldSilence || !connection->isAccepted() || !anythingInFlight() || Clock::now() - progressAt < kSilence)
            return;
        toldSilence = true;
        const std::size_t inFlight = queue.inFlight() + (onlineId >= 0 ? 1 : 0);
        diagnose("MQTT broker " + address + " has acknowledged none of the " + std::to_string(inFlight) +
                 " messages sent to it for " + std::to_string(kSilence.count()) +
                 " s: it takes no messages from this user, or it is overloaded");
    }

    // True when a look found the broker's port open again: the next attempt is now.
    bool probe()
    {
        const auto now = Clock::now();
        if (!unreached || now < nextProbe)
            return false;
        nextProbe = now + RetrySchedule::kProbeGap + retries.jitter(RetrySchedule::kProbeGap);
        for (const std::string &a : addresses)
            if (connectError(a, settings.url.port) == 0) {
                nextAttempt = now;
                return true;
            }
        return false;
    }

    // Each round of attempts goes through the host's addresses in turn.
    void open()
    {
        if (nextAddress == 0) {
            std::string error;
            addresses = brokerAddresses(settings.url.host, error);
            if (addresses.empty()) {
                ended({error});
                return;
            }
        }
        connection = std::make_unique<BrokerConnection>(
            settings, addresses[nextAddress], version, statusTopic, kOffline,
            BrokerConnection::Handlers{[this] { accepted(); },
                                       [this](int id, const std::optional<std::string> &refusal) {
                                           acknowledged(id, refusal);
                                       }});
    }

    // Called by the connection inside serve().
    void accepted()
    {
        retries.reset();
        nextAddress = 0;
        tookVersion5 = tookVersion5 || version == MqttVersion::V5;
        progressAt = Clock::now();
        toldSilence = false;
        // A failure here shows in the connection's next serve().
        if (!statusRefused) {
            const auto sent = markStatus(kOnline);
            if (sent.outcome == BrokerConnection::Publish::InFlight)
                onlineId = sent.id;
        }
        if (version == MqttVersion::V311 && !toldNoDenials) {
            toldNoDenials = true;
            report(Severity::Warning, "MQTT broker " + address +
                                          " speaks MQTT 3.1.1 only, which cannot report a message it refuses: "
                                          "a reading it does not let in is lost without a word" +
                                          (hungUpOnVersion5 ? " (it closed the connection on an MQTT 5 CONNECT)" : ""));
        }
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
            report(Severity::Note, "MQTT broker " + address + " is back; sending the " + std::to_string(waiting) +
                                       " messages that waited" +
                                       (droppedNow ? ", " + std::to_string(droppedNow) + " older ones were dropped" : ""));
        away = false;
        lastFailure.clear();
    }

    // The status, retained. A status the broker can never take is said, and counts as sent.
    BrokerConnection::Publish markStatus(const char *status)
    {
        const auto sent = connection->publish(statusTopic, status, true);
        if (sent.outcome == BrokerConnection::Publish::Refused)
            tellRefusal(statusTopic, sent.reason);
        return sent;
    }

    // The last status once the queue is empty: the end begins. False when the connection failed.
    bool sayOffline()
    {
        if (statusRefused) {
            offlineAcknowledged = true;
            return true;
        }
        const auto sent = markStatus(kOffline);
        if (sent.outcome == BrokerConnection::Publish::Failed) {
            ended({sent.reason});
            return false;
        }
        offlineId = sent.id;
        offlineAcknowledged = sent.outcome == BrokerConnection::Publish::Refused;
        return true;
    }

    // Called by the connection inside serve(), once the broker has the message.
    void acknowledged(int id, const std::optional<std::string> &refusal)
    {
        progressAt = Clock::now();
        toldSilence = false;
        if (id == offlineId)
            offlineAcknowledged = true;
        if (id == onlineId) {
            onlineId = -1;
            statusSuspect = false;
        }
        const std::optional<MqttQueue::Message> message = queue.acknowledge(id);
        if (refusal) {
            tellRefusal(message ? message->topic : statusTopic, *refusal);
            refused += message ? 1 : 0;
        }
    }

    void tellRefusal(const std::string &topic, const std::string &reason)
    {
        if (toldRefusals.insert({topic, reason}).second)
            diagnose("MQTT broker " + address + " refused a message on " + topic + ": " + reason);
    }

    // False when the connection failed on the way.
    bool handOver()
    {
        // A suspect status goes alone.
        if (onlineId >= 0 && statusSuspect)
            return true;
        std::string failure;
        std::size_t handed = 0;
        const bool idle = !anythingInFlight();
        const auto hungUpOn = [this](const std::string &topic) { return hungUpTopics.count(topic) > 0; };
        const bool ok = queue.handOver(kInFlight, pacer.allowance(Clock::now()), [&](const MqttQueue::Message &message) {
            const auto sent = connection->publish(message.topic, message.payload, false);
            ++handed;
            switch (sent.outcome) {
            case BrokerConnection::Publish::InFlight:
                return MqttQueue::Handing{MqttQueue::Handing::InFlight, sent.id};
            case BrokerConnection::Publish::Refused:
                tellRefusal(message.topic, sent.reason);
                ++refused;
                return MqttQueue::Handing{MqttQueue::Handing::Dropped};
            default:
                failure = sent.reason;
                return MqttQueue::Handing{MqttQueue::Handing::Failed};
            }
        }, hungUpOn, onlineId >= 0);
        pacer.spend(handed);
        if (idle && anythingInFlight())
            progressAt = Clock::now();
        if (!ok)
            ended({failure});
        return ok;
    }

    // The present connection is over: its unacknowledged messages go again on the next one,
    // which is tried after the retry schedule's wait; at once on the host's next address, in
    // 3.1.1 where the broker does not speak 5, and after a hang-up on one message alone, which
    // is the broker refusing it rather than going away.
    void ended(const ConnectionEnd &end)
    {
        const bool wasAccepted = connection && connection->isAccepted();
        const bool statusInFlight = onlineId >= 0;
        const std::size_t queuedInFlight = queue.inFlight();
        connection.reset();
        onlineId = -1;
        offlineId = -1;
        offlineAcknowledged = false;
        if (wasAccepted && statusInFlight)
            statusHungUp(queuedInFlight == 0);
        const auto hungUpOn = [this](const std::string &topic) { return hungUpTopics.count(topic) > 0; };
        if (const auto given = queue.requeue(wasAccepted, kMostTries, hungUpOn, statusInFlight)) {
            ++refused;
            hungUpTopics.insert(given->topic);
            tellRefusal(given->topic, "the connection ended " + std::to_string(kMostTries) +
                                          " times with it alone in flight; it is dropped, and the topic's later "
                                          "messages go alone, after the others");
        }
        if (!wasAccepted && version == MqttVersion::V5 && (end.versionRefused || (end.closedBeforeAnswer && !tookVersion5))) {
            version = MqttVersion::V311;
            hungUpOnVersion5 = end.closedBeforeAnswer;
            return;
        }
        // The broker refusing the one message in flight: no loss to tell, unless the next
        // attempt finds it gone.
        const bool refusalTried = wasAccepted && !end.timedOut && queuedInFlight + (statusInFlight ? 1 : 0) == 1;
        if (refusalTried) {
            nextAttempt = Clock::now();
            return;
        }
        if (end.unreached && nextAddress + 1 < addresses.size()) {
            ++nextAddress;
            return;
        }
        nextAddress = 0;
        unreached = end.unreached;
        nextProbe = Clock::now();
        {
            std::lock_guard lock(mutex);
            if (start == Start::Pending) {
                start = Start::Failed;
                startError = end.reason;
                stop = true;
                startDecided.notify_all();
                return;
            }
        }
        if (!away)
            diagnose("MQTT broker " + address + " lost: " + end.reason + "; readings wait in memory until it is back");
        else if (end.reason != lastFailure)
            diagnose("MQTT broker " + address + " still away: " + end.reason);
        away = true;
        lastFailure = end.reason;
        nextAttempt = Clock::now() + retries.next();
    }

    // The connection ended with the status "online" in flight, alone or beside others.
    void statusHungUp(bool alone)
    {
        statusSuspect = !alone;
        if (alone && ++statusTries >= kMostTries) {
            statusRefused = true;
            tellRefusal(statusTopic, "the connection ended " + std::to_string(kMostTries) +
                                         " times with it alone in flight; no status goes from now on");
        }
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
    if (impl_->undelivered)
        return *impl_->undelivered;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->finishing = true;
        impl_->finishBy = Clock::now() + patience;
    }
    impl_->wakeUp();
    impl_->thread.join();
    const std::size_t dropped = impl_->queue.dropped();
    const std::size_t left = impl_->queue.size();
    const std::size_t refused = impl_->refused;
    if (dropped)
        diagnose(std::to_string(dropped) + " messages were dropped from the full MQTT queue");
    if (refused)
        diagnose(std::to_string(refused) + " messages were refused by the MQTT broker " + impl_->address);
    if (left)
        diagnose(std::to_string(left) + " messages never reached the MQTT broker " + impl_->address);
    impl_->undelivered = dropped + left + refused;
    return *impl_->undelivered;
}

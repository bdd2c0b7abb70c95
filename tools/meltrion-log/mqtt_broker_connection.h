#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tools/meltrion-log/mqtt_settings.h"

struct mosquitto;
class TlsContext;

enum class MqttVersion { V5, V311 };

// How a connection ended.
struct ConnectionEnd {
    std::string reason;
    bool versionRefused = false;  // the broker does not speak the version asked for
    // The broker ended the connection before any answer to the CONNECT, as one that cannot
    // read the version asked for may.
    bool closedBeforeAnswer = false;
    bool unreached = false;  // no connection to this address at all: another may do
    bool timedOut = false;   // the broker stopped answering, rather than hung up
};

// One mosquitto client, one connection to the broker, from the CONNECT to its end. It knows
// the protocol and the library; what to send, when and what to do about an end is the caller's.
class BrokerConnection {
public:
    using Clock = std::chrono::steady_clock;

    struct Handlers {
        std::function<void()> accepted;
        // The broker has the message with this id; `refusal` holds its words when it turned
        // the message down (MQTT 5 only).
        std::function<void(int id, const std::optional<std::string> &refusal)> acknowledged;
    };

    // Starts connecting to `address`, one of the URL host's addresses, with the last will
    // <statusTopic> = `will`; the broker's answer comes through serve().
    BrokerConnection(const MqttSettings &settings, const std::string &address, MqttVersion version,
                     const std::string &statusTopic, const std::string &will, Handlers handlers);
    ~BrokerConnection();
    BrokerConnection(const BrokerConnection &) = delete;
    BrokerConnection &operator=(const BrokerConnection &) = delete;

    MqttVersion version() const { return version_; }
    bool isAccepted() const { return accepted_; }

    struct Publish {
        enum Outcome { InFlight, Refused, Failed } outcome;
        int id = 0;          // InFlight
        std::string reason;  // Refused: this message can never go; Failed: the connection is over
    };
    Publish publish(const std::string &topic, const std::string &payload, bool retain);

    // Waits on the socket and on `wake` until `until` at most, then does the library's reading,
    // writing and keep-alive. The end, once the connection is over.
    std::optional<ConnectionEnd> serve(int wake, Clock::time_point until);

    // Says goodbye to the broker, so that it drops the last will.
    void disconnect();

private:
    void setUpTls(const MqttSettings &settings);
    void onConnect(int rc);
    void onPublish(int id, int reasonCode, const char *words);
    void onDisconnect(int rc, const char *words);
    // systemError: errno as the failed call left it, for MOSQ_ERR_ERRNO.
    std::string errorText(int rc, int systemError) const;
    std::optional<ConnectionEnd> endBeforeAnswer(int rc, int socketError);

    const std::string address_;
    const int port_;
    mosquitto *client_ = nullptr;
    const MqttVersion version_;
    Handlers handlers_;
    bool accepted_ = false;
    Clock::time_point answerBy_;
    std::optional<ConnectionEnd> end_;  // decided inside a callback or at the start
    std::string brokerWords_;           // the broker's reason for a DISCONNECT it sent
    std::string lastLog_;               // the library's latest error message (TLS failures land here)
    std::unique_ptr<TlsContext> tls_;
};

// libmosquitto's text for its code, without the full stop, or ours where it has none; for
// MOSQ_ERR_ERRNO the system's text for `systemError`, errno as the failed call left it.
std::string mosquittoErrorText(int rc, int systemError = 0);

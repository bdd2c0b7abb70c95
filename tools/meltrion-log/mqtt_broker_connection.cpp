/*
 * Runs one MQTT connection on libmosquitto without the library's own loop: the constructor
 * prepares the client and starts connecting, and from then on the caller must keep calling
 * serve(), which polls the socket and makes the library's read, write and upkeep calls. Callbacks
 * run inside library calls and either pass the news to the handlers or leave it in end_ and
 * brokerWords_, which serve() examines after the library has returned. Set-up failures land in
 * end_ too, so the first serve() reports them. Until the broker accepts, endBeforeAnswer() looks
 * for a more telling cause than the library's code.
 */
#include "tools/meltrion-log/mqtt_broker_connection.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tools/meltrion-log/mqtt_tls.h"

namespace {

using namespace std::chrono_literals;

// One number feeds the library's keep-alive, the wait for the CONNACK and the text of kNoAnswer,
// so the three stay in step.
constexpr int kKeepAliveSeconds = 10;
// From the start of a connection attempt to the broker's answer.
constexpr std::chrono::seconds kAnswerPatience{kKeepAliveSeconds};

// libmosquitto wants one init before any client and one cleanup after the last.
struct Library {
    Library() { mosquitto_lib_init(); }
    ~Library() { mosquitto_lib_cleanup(); }
};

const std::string kNoAnswer = "the broker did not answer within " + std::to_string(kKeepAliveSeconds) + " s";

// The library's texts end in a full stop; ours go on behind them.
std::string withoutFullStop(std::string text)
{
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

std::string socketError(int socket)
{
    // SO_ERROR holds the failure of a non-blocking connect; zero means the system has no error to
    // name, and the general sentence serves instead.
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0)
        return std::strerror(error);
    return "the connection was refused or closed at the other end";
}

// The broker's own words in a reply, if it gave any.
std::string reasonString(const mosquitto_property *properties)
{
    // The library allocates the string it hands out, so it is copied and then released with
    // free().
    char *words = nullptr;
    if (!mosquitto_property_read_string(properties, MQTT_PROP_REASON_STRING, &words, false) || !words)
        return "";
    std::string text = words;
    free(words);
    return text;
}

std::string brokerWords(int reasonCode, const std::string &said)
{
    // Code 0x87 with the words "no write permission" gives "Not authorized (no write permission)".
    std::string text = mosquitto_reason_string(reasonCode);
    if (!said.empty())
        text += " (" + said + ")";
    return text;
}

// errno as a failed libmosquitto call left it, taken at once: anything that runs before the
// text is made (a log line, an allocation, another call) may change errno.
int systemErrorOf(int rc)
{
    return rc == MOSQ_ERR_ERRNO ? errno : 0;
}

int millis(BrokerConnection::Clock::duration d)
{
    // Rounding up keeps a rest of 0.4 ms from becoming a zero wait that spins until the deadline.
    // A deadline already past gives 0, because poll() takes a negative timeout as waiting for
    // ever.
    return static_cast<int>(std::max<long long>(std::chrono::ceil<std::chrono::milliseconds>(d).count(), 0));
}

}  // namespace

std::string mosquittoErrorText(int rc, int systemError)
{
    switch (rc) {
    case MOSQ_ERR_ERRNO:
        return systemError ? std::strerror(systemError) : "a system call failed";
    case MOSQ_ERR_EAI:
    case MOSQ_ERR_LOOKUP:
        return "the host name cannot be looked up";
    case MOSQ_ERR_KEEPALIVE:
        return kNoAnswer;
    case MOSQ_ERR_MALFORMED_PACKET:
        return "the broker sent a malformed packet";
    case MOSQ_ERR_TIMEOUT:
        return "timed out";
    case MOSQ_ERR_RETAIN_NOT_SUPPORTED:
        return "the broker takes no retained messages";
    case MOSQ_ERR_TOPIC_ALIAS_INVALID:
        return "the topic alias is invalid";
    case MOSQ_ERR_ADMINISTRATIVE_ACTION:
        return "the broker's administrator ended the connection";
    case MOSQ_ERR_PLUGIN_DEFER:
    case MOSQ_ERR_ALREADY_EXISTS:
        break;  // a broker plug-in's codes, never a client's
    default:
        // Only codes in this range go to mosquitto_strerror(): MOSQ_ERR_NO_CONN becomes "The
        // client is not currently connected", while a code outside it falls through to the bare
        // number below.
        if (rc >= MOSQ_ERR_AUTH_CONTINUE && rc <= MOSQ_ERR_OCSP && rc != MOSQ_ERR_UNKNOWN)
            return withoutFullStop(mosquitto_strerror(rc));
    }
    return "libmosquitto error " + std::to_string(rc);
}

BrokerConnection::BrokerConnection(const MqttSettings &settings, const std::string &address, MqttVersion version,
                                   const std::string &statusTopic, const std::string &will, Handlers handlers)
    : address_(address), port_(settings.url.port), version_(version), handlers_(std::move(handlers)),
      answerBy_(Clock::now() + kAnswerPatience)
{
    // Built by the first connection and torn down at program exit, so reconnecting does not
    // initialise the library again.
    static const Library library;
    // `this` becomes the callbacks' user data, so the object has to stay at one address for the
    // client's whole life; copying is deleted for that reason too.
    client_ = mosquitto_new(nullptr, true, this);
    if (!client_) {
        end_ = ConnectionEnd{std::strerror(errno)};
        return;
    }
    mosquitto_connect_v5_callback_set(client_, [](mosquitto *, void *self, int rc, int, const mosquitto_property *) {
        static_cast<BrokerConnection *>(self)->onConnect(rc);
    });
    mosquitto_publish_v5_callback_set(client_, [](mosquitto *, void *self, int id, int reasonCode,
                                                  const mosquitto_property *properties) {
        static_cast<BrokerConnection *>(self)->onPublish(id, reasonCode, reasonString(properties).c_str());
    });
    mosquitto_disconnect_v5_callback_set(client_, [](mosquitto *, void *self, int rc, const mosquitto_property *properties) {
        static_cast<BrokerConnection *>(self)->onDisconnect(rc, reasonString(properties).c_str());
    });
    mosquitto_log_callback_set(client_, [](mosquitto *, void *self, int level, const char *text) {
        if (level & MOSQ_LOG_ERR)
            static_cast<BrokerConnection *>(self)->lastLog_ = text;
    });
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, version == MqttVersion::V5 ? MQTT_PROTOCOL_V5 : MQTT_PROTOCOL_V311);
    // Without a user in the URL no credentials are set, even if a password was given.
    if (!settings.url.user.empty())
        mosquitto_username_pw_set(client_, settings.url.user.c_str(), settings.password ? settings.password->c_str() : nullptr);
    // Version, credentials, will and TLS must all be in place before the connect call, since the
    // first three shape the CONNECT packet and TLS comes before it on the wire. The will goes at
    // QoS 1 and is retained, so later subscribers see it as well.
    mosquitto_will_set(client_, statusTopic.c_str(), static_cast<int>(will.size()), will.data(), 1, true);
    if (settings.url.tls)
        setUpTls(settings);
    // TLS set-up failed: no connection is started, and serve() returns this end.
    if (end_)
        return;
    const int rc = mosquitto_connect_async(client_, address_.c_str(), port_, kKeepAliveSeconds);
    const int error = systemErrorOf(rc);
    if (rc != MOSQ_ERR_SUCCESS)
        end_ = endBeforeAnswer(rc, error).value_or(ConnectionEnd{errorText(rc, error)});
}

BrokerConnection::~BrokerConnection()
{
    // This body runs before the members are destroyed, so the TLS context and the handlers outlive
    // the client that uses them.
    if (client_)
        mosquitto_destroy(client_);
}

void BrokerConnection::setUpTls(const MqttSettings &settings)
{
    tls_ = std::make_unique<TlsContext>(settings.caFile, settings.url.host);
    if (tls_->setUpError()) {
        end_ = ConnectionEnd{*tls_->setUpError()};
        return;
    }
    // The library takes the context as it is, checks and all, without adding its own.
    mosquitto_int_option(client_, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
    const int rc = mosquitto_void_option(client_, MOSQ_OPT_SSL_CTX, tls_->context());
    const int error = systemErrorOf(rc);
    if (rc != MOSQ_ERR_SUCCESS)
        end_ = ConnectionEnd{errorText(rc, error)};
}

void BrokerConnection::onConnect(int rc)
{
    // Only a zero code counts as accepted. Under 3.1.1, code 1 sets versionRefused, while code 5,
    // not authorised, ends the connection with that flag unset.
    if (rc == 0) {
        accepted_ = true;
        handlers_.accepted();
        return;
    }
    // A 3.1.1 broker answers a version 5 CONNECT in its own form, code 1, which the library
    // hands on as 5's "unsupported protocol version".
    if (version_ == MqttVersion::V5)
        end_ = ConnectionEnd{mosquitto_reason_string(rc), rc == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION};
    else
        end_ = ConnectionEnd{withoutFullStop(mosquitto_connack_string(rc)), rc == CONNACK_REFUSED_PROTOCOL_VERSION};
}

void BrokerConnection::onPublish(int id, int reasonCode, const char *words)
{
    // MQTT 5 reason codes from 0x80 up are failures. Lower ones are successes: 0x10, no matching
    // subscribers, still means that the broker has the message.
    if (reasonCode >= 0x80)
        handlers_.acknowledged(id, brokerWords(reasonCode, words));
    else
        handlers_.acknowledged(id, std::nullopt);
}

void BrokerConnection::onDisconnect(int rc, const char *words)
{
    // Under 5 the broker may say why it ends the connection; under 3.1.1 rc is the library's.
    if (version_ == MqttVersion::V5 && rc >= 0x80)
        brokerWords_ = "the broker ended the connection: " + brokerWords(rc, words);
}

BrokerConnection::Publish BrokerConnection::publish(const std::string &topic, const std::string &payload, bool retain)
{
    int id = 0;
    // QoS 1 makes the broker acknowledge the message, and onPublish() later reports it under the
    // id filled in here.
    const int rc = mosquitto_publish(client_, &id, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1, retain);
    const int error = systemErrorOf(rc);
    switch (rc) {
    case MOSQ_ERR_SUCCESS:
        return {Publish::InFlight, id, ""};
    // These codes concern the message itself, so sending it again would fail the same way while
    // the connection lives on. Any code not listed is taken as the connection's failure, and the
    // caller keeps the message for the next one.
    case MOSQ_ERR_INVAL:
    case MOSQ_ERR_MALFORMED_UTF8:
    case MOSQ_ERR_PAYLOAD_SIZE:
    case MOSQ_ERR_OVERSIZE_PACKET:
    case MOSQ_ERR_QOS_NOT_SUPPORTED:
    case MOSQ_ERR_RETAIN_NOT_SUPPORTED:
        return {Publish::Refused, 0, errorText(rc, error)};
    default:
        return {Publish::Failed, 0, errorText(rc, error)};
    }
}

std::optional<ConnectionEnd> BrokerConnection::serve(int wake, Clock::time_point until)
{
    if (end_)
        return end_;
    // Before acceptance the wait may not run past the answer deadline, or a silent broker would be
    // noticed late.
    if (!accepted_)
        until = std::min(until, answerBy_);
    pollfd fds[2] = {{wake, POLLIN, 0},
                     {mosquitto_socket(client_), static_cast<short>(POLLIN | (mosquitto_want_write(client_) ? POLLOUT : 0)), 0}};
    if (poll(fds, 2, millis(until - Clock::now())) < 0 && errno != EINTR)
        return ConnectionEnd{std::strerror(errno)};
    if (fds[0].revents & POLLIN) {
        // Reading the event's counter resets it to zero; left unread, it would make every later
        // poll() return at once.
        std::uint64_t count;
        [[maybe_unused]] const auto got = read(wake, &count, sizeof count);
    }
    int rc = MOSQ_ERR_SUCCESS;
    int error = 0;
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
        rc = mosquitto_loop_read(client_, 1);
        error = systemErrorOf(rc);
    }
    // Asked afresh, as the read may have queued replies. Each step runs only if the one before
    // succeeded, so rc and error describe the first failure.
    if (rc == MOSQ_ERR_SUCCESS && mosquitto_want_write(client_)) {
        rc = mosquitto_loop_write(client_, 1);
        error = systemErrorOf(rc);
    }
    if (rc == MOSQ_ERR_SUCCESS) {
        rc = mosquitto_loop_misc(client_);
        error = systemErrorOf(rc);
    }
    // The order matters: an end set by a callback and the broker's own words say more than the
    // code the library returns for the same event, so they are looked at first.
    if (end_)
        return end_;
    if (!brokerWords_.empty())
        return ConnectionEnd{brokerWords_};
    if (!accepted_ && rc != MOSQ_ERR_SUCCESS)
        if (auto end = endBeforeAnswer(rc, error))
            return end;
    // A missed keep-alive is marked as timed out, so that the publisher does not take it for the
    // broker refusing the message in flight.
    if (rc != MOSQ_ERR_SUCCESS)
        return ConnectionEnd{errorText(rc, error), false, false, false, rc == MOSQ_ERR_KEEPALIVE};
    if (fds[1].revents & (POLLHUP | POLLERR)) {
        // A TLS handshake on a refused connection keeps the library trying, unaware.
        int pending = 0;
        socklen_t length = sizeof pending;
        getsockopt(fds[1].fd, SOL_SOCKET, SO_ERROR, &pending, &length);
        if (auto end = accepted_ ? std::nullopt : endBeforeAnswer(pending ? MOSQ_ERR_ERRNO : MOSQ_ERR_CONN_LOST, pending))
            return end;
        return ConnectionEnd{socketError(fds[1].fd)};
    }
    // getpeername() fails on a socket that never connected. That sets unreached and lets the
    // caller try the host's next address; a connected but silent broker is only timed out.
    if (!accepted_ && Clock::now() >= answerBy_) {
        sockaddr_storage peer;
        socklen_t length = sizeof peer;
        const bool connected = getpeername(fds[1].fd, reinterpret_cast<sockaddr *>(&peer), &length) == 0;
        return ConnectionEnd{kNoAnswer, false, false, !connected, true};
    }
    return std::nullopt;
}

// Before the broker's answer, an end may say more than the library's code: that the address
// takes no connection, that the broker's certificate failed a check, that the URL's scheme
// is not the port's, or that the broker hung up on the CONNECT.
std::optional<ConnectionEnd> BrokerConnection::endBeforeAnswer(int rc, int socketError)
{
    // A handshake on a refused connection may have taken the socket's error for itself.
    if (tls_ && !tls_->heardTls() && socketError == 0)
        socketError = connectError(address_, port_);
    switch (socketError) {
    case ECONNREFUSED:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ETIMEDOUT:
    case EADDRNOTAVAIL:
        return ConnectionEnd{std::strerror(socketError), false, false, true};
    default:
        break;
    }
    const bool hungUp = rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_PROTOCOL || rc == MOSQ_ERR_MALFORMED_PACKET;
    if (tls_) {
        // A failed certificate check comes first, since it also ends the handshake and would
        // otherwise be told as a plain TLS error.
        if (tls_->refusal())
            return ConnectionEnd{*tls_->refusal()};
        if ((hungUp || rc == MOSQ_ERR_TLS) && !tls_->heardTls())
            return ConnectionEnd{speaksPlainMqtt(address_, port_)
                                     ? "port " + std::to_string(port_) + " speaks MQTT without TLS: use an mqtt:// URL"
                                     : "the other end closed the connection without a word of TLS"};
    }
    // No special cause found: serve() falls back on its own text for the code.
    if (!hungUp)
        return std::nullopt;
    // A hang-up on a version 5 CONNECT may only mean an older broker, so the caller can try 3.1.1
    // first. The question whether the port speaks TLS therefore comes up only in the 3.1.1
    // attempt.
    if (version_ == MqttVersion::V5)
        return ConnectionEnd{errorText(rc, socketError), false, true};
    if (!tls_ && speaksTls(address_, port_))
        return ConnectionEnd{"port " + std::to_string(port_) + " speaks TLS: use an mqtts:// URL"};
    return std::nullopt;
}

void BrokerConnection::disconnect()
{
    // The publisher drops the connection right after this, with no further serve(), so the extra
    // write gives a DISCONNECT still queued its chance to leave.
    mosquitto_disconnect(client_);
    mosquitto_loop_write(client_, 1);
}

std::string BrokerConnection::errorText(int rc, int systemError) const
{
    // The code says only that TLS failed; the library's last logged error carries the detail.
    if (rc == MOSQ_ERR_TLS && !lastLog_.empty())
        return lastLog_;
    return mosquittoErrorText(rc, systemError);
}

#pragma once

#include <optional>
#include <string>

struct ssl_ctx_st;
struct x509_st;
struct x509_store_ctx_st;

// The TLS context of one connection, made here rather than by libmosquitto: the broker's
// certificate is checked against the host name of the URL while the connection goes to one of
// the name's addresses, and a failed check can be told as the check it was. Verification of
// the chain and of the name is always on.
class TlsContext {
public:
    // Trusting the CA in `caFile`, or the system's CA store when it is empty.
    TlsContext(const std::string &caFile, const std::string &host);
    ~TlsContext();
    TlsContext(const TlsContext &) = delete;
    TlsContext &operator=(const TlsContext &) = delete;

    ssl_ctx_st *context() const { return context_; }
    // Why the context could not be made.
    const std::optional<std::string> &setUpError() const { return setUpError_; }

    // The check the broker's certificate failed, in plain words, if one did.
    const std::optional<std::string> &refusal() const { return refusal_; }
    // Whether the other end said anything in TLS: a handshake message or an alert.
    bool heardTls() const { return heardTls_; }

private:
    static int verify(int passed, x509_store_ctx_st *store);
    void failed(int error, int depth, x509_st *certificate);

    ssl_ctx_st *context_ = nullptr;
    const std::string host_;
    const std::string trusted_;  // the CA file, or the system's store, as a sentence says it
    std::optional<std::string> setUpError_;
    std::optional<std::string> refusal_;
    bool heardTls_ = false;
};

// Whether port `port` at `address` answers a TLS handshake, and whether it answers an MQTT
// 3.1.1 CONNECT without TLS: the two ways a URL's scheme can be wrong.
bool speaksTls(const std::string &address, int port);
bool speaksPlainMqtt(const std::string &address, int port);
// 0 when a TCP connection to port `port` at `address` can be made, or else the system's error.
int connectError(const std::string &address, int port);

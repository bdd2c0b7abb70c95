/*
 * Checks the broker's certificate during the TLS handshake, words a failed check as a sentence,
 * and probes ports over short connections of its own. The TlsContext constructor loads the CAs,
 * sets the expected name and installs callbacks; these find the object through the context's app
 * data, so it must stay at its address while handshakes run. verify passes a failure to failed,
 * which fills refusal_. The probe functions each open a blocking socket with probeSocket and close
 * it themselves.
 */
#include "tools/meltrion-log/mqtt_tls.h"

#include <cerrno>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace {

// How long a probe of the other end's protocol waits for its answer.
constexpr int kProbeSeconds = 2;

bool isIpAddress(const std::string &host)
{
    // Sixteen bytes hold an IPv6 address, the larger of the two results.
    unsigned char address[16];
    return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

std::string asn1Text(const ASN1_STRING *text)
{
    // The length is passed along because an ASN.1 string may contain zero bytes, at which a C
    // string would end.
    return std::string(reinterpret_cast<const char *>(ASN1_STRING_get0_data(text)),
                       static_cast<std::size_t>(ASN1_STRING_length(text)));
}

std::string commonName(const X509_NAME *name)
{
    const int at = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
    if (at < 0)
        return "";
    return asn1Text(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at)));
}

// The names a certificate is for: its subject alternative names, or else its common name.
std::string namesOf(X509 *certificate)
{
    std::string names;
    const auto add = [&](const std::string &name) { names += (names.empty() ? "" : ", ") + name; };
    // Decoded into a new object that is freed below; null when the certificate has no such
    // extension, in which case the count is -1 and the loop does not run.
    auto *alternatives = static_cast<GENERAL_NAMES *>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
    for (int i = 0; i < sk_GENERAL_NAME_num(alternatives); ++i) {
        const GENERAL_NAME *name = sk_GENERAL_NAME_value(alternatives, i);
        if (name->type == GEN_DNS) {
            add(asn1Text(name->d.dNSName));
        } else if (name->type == GEN_IPADD) {
            char text[INET6_ADDRSTRLEN] = {};
            const int length = ASN1_STRING_length(name->d.iPAddress);
            // An address is stored as raw bytes, 4 for IPv4 and 16 for IPv6, which is the form
            // inet_ntop reads.
            if (length == 4 || length == 16)
                inet_ntop(length == 4 ? AF_INET : AF_INET6, ASN1_STRING_get0_data(name->d.iPAddress), text, sizeof text);
            add(text);
        }
    }
    GENERAL_NAMES_free(alternatives);
    if (names.empty())
        add(commonName(X509_get_subject_name(certificate)));
    return names.empty() ? "no name at all" : names;
}

std::string timeText(const ASN1_TIME *time)
{
    tm broken{};
    // The conversion yields GMT, so the UTC in the format holds without a time zone step.
    if (ASN1_TIME_to_tm(time, &broken) != 1)
        return "an unreadable date";
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &broken);
    return text;
}

// A TCP connection to the numeric address, or -1 with errno set; reads and writes give up
// after the probe's time.
int probeSocket(const std::string &address, int port)
{
    addrinfo hints{};
    // Numeric only, so a probe never waits for a name lookup.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
        // getaddrinfo reports through its return value, so errno is set here for callers such as
        // connectError.
        errno = EADDRNOTAVAIL;
        return -1;
    }
    const int s = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval patience{kProbeSeconds, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    // On Linux the send timeout also bounds connect, so an address that does not answer costs
    // about two seconds.
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    const bool connected = s >= 0 && connect(s, found->ai_addr, found->ai_addrlen) == 0;
    // Saved first, since freeaddrinfo and close may change errno.
    const int error = errno;
    freeaddrinfo(found);
    if (!connected && s >= 0)
        close(s);
    errno = error;
    return connected ? s : -1;
}

}  // namespace

TlsContext::TlsContext(const std::string &caFile, const std::string &host)
    : context_(SSL_CTX_new(TLS_client_method())), host_(host),
      trusted_(caFile.empty() ? "the system's CA store" : "the CA file " + caFile)
{
    if (!context_) {
        setUpError_ = "TLS cannot be set up";
        return;
    }
    // Must come before any handshake: the callbacks below read this pointer back without a null
    // check.
    SSL_CTX_set_app_data(context_, this);
    if ((caFile.empty() ? SSL_CTX_set_default_verify_paths(context_)
                        : SSL_CTX_load_verify_locations(context_, caFile.c_str(), nullptr)) != 1) {
        setUpError_ = caFile.empty() ? "the system's CA store cannot be read" : "CA file " + caFile + " cannot be read";
        return;
    }
    X509_VERIFY_PARAM *check = SSL_CTX_get0_param(context_);
    // A wildcard must fill its whole label: *.example.com still matches, while b*.example.com does
    // not.
    X509_VERIFY_PARAM_set_hostflags(check, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // An address is compared with the certificate's IP entries and a name with its DNS names, so
    // each needs its own call.
    if (isIpAddress(host))
        X509_VERIFY_PARAM_set1_ip_asc(check, host.c_str());
    else
        X509_VERIFY_PARAM_set1_host(check, host.c_str(), 0);
    SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, &TlsContext::verify);
    // The library names the address it connects to in the handshake; the broker is to hear
    // the URL's name, or none for an address, as it would from any other client.
    SSL_CTX_set_info_callback(context_, [](const SSL *ssl, int where, int) {
        // Runs as each handshake starts, in time for the name to go into the first message; a null
        // name leaves the extension out.
        if (where & SSL_CB_HANDSHAKE_START) {
            const auto *self = static_cast<TlsContext *>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
            const char *name = isIpAddress(self->host_) ? nullptr : self->host_.c_str();
            SSL_set_tlsext_host_name(const_cast<SSL *>(ssl), name);
        }
    });
    SSL_CTX_set_msg_callback(context_, [](int written, int, int type, const void *, size_t, SSL *ssl, void *) {
        // Counts only what was received. An alert is enough, because a peer that answers with one
        // speaks TLS even if it refuses the handshake.
        if (!written && (type == SSL3_RT_HANDSHAKE || type == SSL3_RT_ALERT))
            static_cast<TlsContext *>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)))->heardTls_ = true;
    });
}

TlsContext::~TlsContext()
{
    SSL_CTX_free(context_);
}

// Returns the library's verdict unchanged, so it explains a failure but never overrides one;
// returning 0 ends the handshake. Only the first failure is worded, and refusal_ keeps it as long
// as it is set.
int TlsContext::verify(int passed, X509_STORE_CTX *store)
{
    if (!passed) {
        const auto *ssl = static_cast<SSL *>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
        auto *self = static_cast<TlsContext *>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
        if (!self->refusal_)
            self->failed(X509_STORE_CTX_get_error(store), X509_STORE_CTX_get_error_depth(store),
                         X509_STORE_CTX_get_current_cert(store));
    }
    return passed;
}

void TlsContext::failed(int error, int depth, X509 *certificate)
{
    // Depth 0 is the broker's own certificate; depth 1 is its issuer's, and so on up the chain.
    const std::string whose = depth == 0 ? "the broker's certificate"
                                         : "the certificate of \"" + commonName(X509_get_subject_name(certificate)) +
                                               "\" in the broker's chain";
    switch (error) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        refusal_ = "TLS: the broker's certificate is not for " + host_ + ": it names " + namesOf(certificate);
        return;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        refusal_ = "TLS: " + whose + " expired on " + timeText(X509_get0_notAfter(certificate));
        return;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        refusal_ = "TLS: " + whose + " is not valid before " + timeText(X509_get0_notBefore(certificate));
        return;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
        // Names the issuer of the certificate where the check stopped: for a broker certificate
        // signed by an unknown CA that is the CA, for a self-signed one the certificate's own
        // subject.
        refusal_ = "TLS: the broker's certificate comes from the CA \"" + commonName(X509_get_issuer_name(certificate)) +
                   "\", which is not in " + trusted_;
        return;
    default:
        refusal_ = "TLS: " + whose + " fails the check: " + X509_verify_cert_error_string(error);
    }
}

// Gives 0 when the port takes a connection, or else the errno that probeSocket left, which is read
// before any other call can change it.
int connectError(const std::string &address, int port)
{
    const int s = probeSocket(address, port);
    if (s < 0)
        return errno;
    close(s);
    return 0;
}

// Starts a handshake without checking certificates and notes whether any handshake message comes
// back. An alert alone does not count here, unlike in TlsContext.
bool speaksTls(const std::string &address, int port)
{
    const int s = probeSocket(address, port);
    if (s < 0)
        return false;
    SSL_CTX *context = SSL_CTX_new(TLS_client_method());
    bool heard = false;
    SSL_CTX_set_msg_callback(context, [](int written, int, int type, const void *, size_t, SSL *ssl, void *) {
        if (!written && type == SSL3_RT_HANDSHAKE)
            *static_cast<bool *>(SSL_get_app_data(ssl)) = true;
    });
    SSL *ssl = SSL_new(context);
    // Set before the connect, as the callback writes through this pointer; heard outlives the SSL
    // object.
    SSL_set_app_data(ssl, &heard);
    SSL_set_fd(ssl, s);
    SSL_connect(ssl);  // its own verdict does not matter: any handshake answer is TLS
    // SSL_set_fd leaves the socket with the caller, so it still has to be closed below.
    SSL_free(ssl);
    SSL_CTX_free(context);
    close(s);
    return heard;
}

bool speaksPlainMqtt(const std::string &address, int port)
{
    const int s = probeSocket(address, port);
    if (s < 0)
        return false;
    // CONNECT, MQTT 3.1.1, clean session, keep-alive 10 s, no client id.
    const unsigned char connect[] = {0x10, 12, 0, 4, 'M', 'Q', 'T', 'T', 4, 2, 0, 10, 0, 0};
    unsigned char answer[2] = {};
    // Reads only the first two bytes of the CONNACK, its type 0x20 and remaining length 2. The
    // return code is left unread, so a broker that refuses the connection still counts as speaking
    // MQTT. MSG_WAITALL covers the bytes arriving separately, and MSG_NOSIGNAL turns a closed peer
    // into an error instead of SIGPIPE.
    const bool heard = send(s, connect, sizeof connect, MSG_NOSIGNAL) == sizeof connect &&
                       recv(s, answer, sizeof answer, MSG_WAITALL) == sizeof answer && answer[0] == 0x20 && answer[1] == 2;
    // DISCONNECT, sent only after a CONNACK, so that the broker sees a clean end.
    const unsigned char disconnect[] = {0xe0, 0};
    if (heard)
        send(s, disconnect, sizeof disconnect, MSG_NOSIGNAL);
    close(s);
    return heard;
}

#include "tools/meltrion-log/mqtt_url.h"

#include <algorithm>
#include <charconv>

#include <unistd.h>

#include "tools/meltrion-log/mqtt_topic.h"

namespace {

constexpr std::string_view kPlainScheme = "mqtt://";
constexpr std::string_view kSecureScheme = "mqtts://";

int parsePort(std::string_view text)
{
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535)
        throw EMqttUrl("port '" + std::string(text) + "' is not a number from 1 to 65535");
    return port;
}

// Host and optional port: "broker.lab", "broker.lab:1884", "[::1]:1884".
void parseHostAndPort(std::string_view text, MqttUrl &url)
{
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string_view::npos)
            throw EMqttUrl("no ']' after the IPv6 address");
        url.host = text.substr(1, close - 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                throw EMqttUrl("'" + std::string(rest) + "' after the IPv6 address");
            url.port = parsePort(rest.substr(1));
        }
    } else {
        const auto colon = text.find(':');
        url.host = text.substr(0, colon);
        if (colon != std::string_view::npos)
            url.port = parsePort(text.substr(colon + 1));
    }
    if (url.host.empty())
        throw EMqttUrl("no host");
}

void checkPrefix(const std::string &prefix)
{
    if (const auto fault = topicPrefixFault(prefix))
        throw EMqttUrl(*fault);
}

}  // namespace

MqttUrl parseMqttUrl(std::string_view text)
{
    MqttUrl url;
    if (text.starts_with(kPlainScheme)) {
        text.remove_prefix(kPlainScheme.size());
        url.port = 1883;
    } else if (text.starts_with(kSecureScheme)) {
        text.remove_prefix(kSecureScheme.size());
        url.tls = true;
        url.port = 8883;
    } else {
        throw EMqttUrl("it starts neither with mqtt:// nor with mqtts://");
    }

    const auto slash = text.find('/');
    std::string_view authority = text.substr(0, slash);
    const auto at = authority.rfind('@');
    if (maskedMqttUrl(text) != text)
        throw EMqttUrl("it holds a password, which every user of this machine could read in the "
                       "process list; give it in a file (--mqtt-password-file) or in "
                       "MELTRION_MQTT_PASSWORD");
    if (at != std::string_view::npos) {
        const std::string_view user = authority.substr(0, at);
        if (user.empty())
            throw EMqttUrl("empty user name before '@'");
        url.user = user;
        authority.remove_prefix(at + 1);
    }
    parseHostAndPort(authority, url);

    if (slash != std::string_view::npos) {
        std::string_view path = text.substr(slash + 1);
        while (!path.empty() && path.back() == '/')
            path.remove_suffix(1);
        url.prefix = path;
        checkPrefix(url.prefix);
    }
    return url;
}

std::string defaultTopicPrefix(const std::string &hostName, const std::string &portName)
{
    std::string prefix = "meltrion/" + hostName + "/" + portName.substr(portName.rfind('/') + 1);
    if (const auto fault = topicPrefixFault(prefix))
        throw EMqttUrl("the default topic prefix, from the host name and PORT, will not do: " + *fault +
                       "; give one in the --mqtt URL");
    return prefix;
}

std::string localHostName()
{
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

std::string maskedMqttUrl(std::string_view text)
{
    const auto scheme = text.find("://");
    const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
    const auto at = text.rfind('@');
    const auto colon = text.find(':', start);
    if (at == std::string_view::npos || at < start || colon > at)
        return std::string(text);
    const auto slash = text.find('/', start);
    if (slash < colon)
        return std::string(text);  // the ':' is in the topic prefix
    // A port before the first '/': the '@' is in the topic prefix. A password holding a '/'
    // reaches past it, which a URL may not but a user may well write.
    const std::string_view beforeSlash = text.substr(colon + 1, slash - colon - 1);
    if (slash < at && !beforeSlash.empty() &&
        std::all_of(beforeSlash.begin(), beforeSlash.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::string(text);
    return std::string(text.substr(0, colon + 1)) + "***" + std::string(text.substr(at));
}

std::string shownMqttUrl(std::string_view text)
{
    constexpr std::size_t kShown = 100;
    std::string shown = maskedMqttUrl(text);
    if (shown.size() > kShown + 20)
        shown = shown.substr(0, kShown) + "... (" + std::to_string(shown.size()) + " bytes)";
    return shown;
}

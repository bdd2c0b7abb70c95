#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// Where --mqtt publishes: mqtt://[user@]host[:port][/topic/prefix], or mqtts:// for TLS.
struct MqttUrl {
    bool tls = false;
    std::string user;    // empty: no user name
    std::string host;    // without the brackets of an IPv6 address
    int port = 0;        // 1883 for mqtt://, 8883 for mqtts:// unless given
    std::string prefix;  // topic prefix without leading or trailing '/'; empty: the default, until
                         // the command line puts it in
};

// A URL that cannot be used, with what is wrong with it.
class EMqttUrl : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Raises EMqttUrl for another scheme, a missing host, a bad port, a topic prefix no broker
// would take (topicPrefixFault), and for a password in the URL: the command line is there for every user
// of the machine to read (ps), so a password has to come another way.
MqttUrl parseMqttUrl(std::string_view text);

// meltrion/<host name>/<port's file name>: meltrion/bench3/ttyUSB0 for /dev/ttyUSB0 as for ttyUSB0.
// Raises EMqttUrl when the two make a prefix no broker would take.
std::string defaultTopicPrefix(const std::string &hostName, const std::string &portName);

std::string localHostName();

// The URL as it may be shown: a password in it masked, mqtt://bench3:***@host/lab.
std::string maskedMqttUrl(std::string_view text);
// As it may be shown in an error: masked, and a long one cut short.
std::string shownMqttUrl(std::string_view text);

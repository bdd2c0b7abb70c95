#pragma once

#include <optional>
#include <string>
#include <string_view>

// What keeps `prefix` from starting the logger's topics (<prefix>/voltage ...), said so that the
// user can mend it, or nothing when it may: MQTT wants valid UTF-8 without NUL, topics of at
// most 65,535 bytes and no wildcard; control characters and a leading '$' are for no client to
// use, and Mosquitto refuses a topic of more than 200 levels (by hanging up, without a word).
std::optional<std::string> topicPrefixFault(std::string_view prefix);

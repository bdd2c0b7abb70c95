#include "tools/meltrion-log/mqtt_topic.h"

#include <cstdint>
#include <cstdio>

namespace {

// The longest of the topics under the prefix: <prefix>/voltage and <prefix>/current.
constexpr std::size_t kLongestSuffix = sizeof "/voltage" - 1;
constexpr std::size_t kLongestTopic = 65'535;
constexpr std::size_t kMostLevels = 200;

std::string hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// The code point at `at`, moving `at` past it; nothing for a byte sequence that is not UTF-8
// (a stray or missing continuation, an overlong form, a surrogate, beyond U+10FFFF).
std::optional<char32_t> nextCodePoint(std::string_view text, std::size_t &at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    int length = 0;
    char32_t point = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (at + static_cast<std::size_t>(length) > text.size())
        return std::nullopt;
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        point = (point << 6) | (next & 0x3F);
    }
    constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kShortest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return std::nullopt;
    at += static_cast<std::size_t>(length);
    return point;
}

}  // namespace

std::optional<std::string> topicPrefixFault(std::string_view prefix)
{
    for (std::size_t at = 0; at < prefix.size();) {
        const std::size_t start = at;
        const std::optional<char32_t> point = nextCodePoint(prefix, at);
        if (!point)
            return "the topic prefix is not valid UTF-8 (byte 0x" +
                   hex(static_cast<unsigned char>(prefix[start]), 2) + " at " + std::to_string(start) + ")";
        if (*point < 0x20 || (*point >= 0x7F && *point <= 0x9F))
            return "the topic prefix holds the control character U+" + hex(*point, 4) + " (at byte " +
                   std::to_string(start) + "), which no topic may";
        if (*point == '+' || *point == '#')
            return "the topic prefix holds a wildcard ('+' or '#'), which no topic may";
    }
    if (!prefix.empty() && prefix.front() == '$')
        return "the topic prefix starts with '$', which brokers keep for themselves";
    if (prefix.size() + kLongestSuffix > kLongestTopic)
        return "the topic prefix is " + std::to_string(prefix.size()) + " bytes long; MQTT takes topics of " +
               std::to_string(kLongestTopic) + " bytes at most, so it may be " +
               std::to_string(kLongestTopic - kLongestSuffix) + " at most";
    std::size_t levels = 2;  // the prefix's first, and the one below it
    for (const char c : prefix)
        levels += c == '/';
    if (levels > kMostLevels)
        return "the topic prefix has " + std::to_string(levels - 1) + " levels; Mosquitto takes topics of " +
               std::to_string(kMostLevels) + " levels at most, so it may have " + std::to_string(kMostLevels - 1);
    return std::nullopt;
}

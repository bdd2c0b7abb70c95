#pragma once

#include <map>
#include <sstream>
#include <string>

// The far end's account of the line's termios, "speed=2400 csize=8 parenb=0 ...", by name.
using LineFacts = std::map<std::string, std::string>;

inline LineFacts LineFactsOf(const std::string &settings)
{
    LineFacts facts;
    std::istringstream words(settings);
    for (std::string word; words >> word;) {
        const auto equals = word.find('=');
        facts[word.substr(0, equals)] = equals == std::string::npos ? "" : word.substr(equals + 1);
    }
    return facts;
}

#include "tools/meltrion-log/silence_watch.h"

#include <cstdio>
#include <utility>

namespace {

// A query as C would write it: "u?\r".
std::string quoted(const std::string &query)
{
    std::string text = "\"";
    for (const unsigned char c : query) {
        if (c == '\r')
            text += "\\r";
        else if (c == '\n')
            text += "\\n";
        else if (c == '\\' || c == '"')
            text += std::string("\\") + static_cast<char>(c);
        else if (c >= 0x20 && c < 0x7f)
            text += static_cast<char>(c);
        else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            text += escape;
        }
    }
    return text + "\"";
}

std::string queriesText(const std::vector<std::string> &queries)
{
    std::string text;
    for (const std::string &query : queries)
        text += (text.empty() ? "" : " or ") + quoted(query);
    return text;
}

}  // namespace

void HeardLine::WriteStr(const std::string &text)
{
    tick_.queries.push_back(text);
    line_.WriteStr(text);
}

int HeardLine::InputCount()
{
    const int count = line_.InputCount();
    tick_.heard = tick_.heard || count > 0;
    return count;
}

HeardLine::Tick HeardLine::takeTick()
{
    return std::exchange(tick_, Tick{});
}

std::optional<Said> SilenceWatch::tickDone(int readings, const HeardLine::Tick &tick)
{
    if (readings > 0) {
        const long long silent = std::exchange(silentTicks_, 0);
        if (silent == 0)
            return std::nullopt;
        return Said{Severity::Note, port_ + " answers again, after " + std::to_string(silent) +
                                        (silent == 1 ? " tick" : " ticks") + " without a reading"};
    }
    if (silentTicks_++ > 0)
        return std::nullopt;
    if (!tick.heard)
        return Said{Severity::Warning, "no answer from " + port_ + " to " + queriesText(tick.queries) +
                                           " (is the supply on and connected?)"};
    return Said{Severity::Warning, "no reading in the answers of " + port_ + " to " + queriesText(tick.queries) +
                                       " (another device, another line speed, or answers too late?)"};
}

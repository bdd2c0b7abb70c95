#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "acquisition/decoding.h"
#include "acquisition/meter_line.h"

// The real port as the poll cycle sees it, keeping what each exchange of a tick asked for and
// read, so that a test can decode the very same bytes again. It also looks at ValueText each
// time a query goes out, which is just after the previous exchange's decoding.
class WatchedLine final : public MeterLine {
public:
    struct Exchange {
        std::string query;
        int waiting = 0;
        bool read = false;
        std::string bytes;
    };

    explicit WatchedLine(MeterLine &port) : port_(port) {}

    void StartTick() { exchanges.clear(); }

    void WriteStr(const std::string &text) override
    {
        CheckValueText();
        exchanges.push_back(Exchange{text, 0, false, {}});
        port_.WriteStr(text);
    }
    int InputCount() override
    {
        exchanges.back().waiting = port_.InputCount();
        return exchanges.back().waiting;
    }
    int ReadStr(std::string &text, int count) override
    {
        const int n = port_.ReadStr(text, count);
        exchanges.back().read = true;
        exchanges.back().bytes = text;
        return n;
    }

    // ValueText holds at most 63 characters and its NUL; every byte behind the text is zero.
    void CheckValueText()
    {
        const std::size_t length = strnlen(ValueText, sizeof ValueText);
        if (length >= sizeof ValueText) {
            ++unsoundValueTexts;
            return;
        }
        for (std::size_t i = length; i < sizeof ValueText; ++i)
            if (ValueText[i] != '\0') {
                ++unsoundValueTexts;
                return;
            }
    }

    std::vector<Exchange> exchanges;
    int unsoundValueTexts = 0;

private:
    MeterLine &port_;
};

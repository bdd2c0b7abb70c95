#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/meter_line.h"
#include "tools/meltrion-log/diagnostics.h"

// The line to the supply as the poll cycle uses it, noting what was asked in a tick and
// whether any byte came back.
class HeardLine final : public MeterLine {
public:
    explicit HeardLine(MeterLine &line) : line_(line) {}

    void WriteStr(const std::string &text) override;
    int InputCount() override;
    int ReadStr(std::string &text, int count) override { return line_.ReadStr(text, count); }

    // What was written since the last call, and whether any answer byte waited.
    struct Tick {
        std::vector<std::string> queries;
        bool heard = false;
    };
    Tick takeTick();

private:
    MeterLine &line_;
    Tick tick_;
};

// A line for standard error.
struct Said {
    Severity severity;
    std::string text;
};

// Says once when the supply stops giving readings and once when it gives them again, so that
// a person at the terminal can tell a dead cable from a slow start, while a long silence adds
// nothing. A tick that failed with an error says nothing here: the error speaks for it.
class SilenceWatch {
public:
    explicit SilenceWatch(std::string port) : port_(std::move(port)) {}

    // After a tick that ran to its end with `readings` readings.
    std::optional<Said> tickDone(int readings, const HeardLine::Tick &tick);

private:
    std::string port_;
    long long silentTicks_ = 0;
};

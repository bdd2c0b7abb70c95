#include "acquisition/poll_cycle.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "acquisition/decoding.h"

std::string ReplyText;
std::int32_t ReplyCount = 0;
float Voltage = 0;
float Current = 0;

namespace {

struct Exchange {
    const char *query;
    char marker;
    float &reading;
    TColor colour;
};

// Rounds to single precision as the reading variables hold it. A magnitude that rounds
// beyond the largest float cannot be held; tiny ones simply lose precision.
float toReading(long double value)
{
    const float reading = static_cast<float>(value);
    if (std::isinf(reading) && std::isfinite(value))
        throw EOverflow();
    return reading;
}

void runExchange(MeterLine &line, const Exchange &exchange, ReadingSeries &series,
                 void (*wait)())
{
    line.WriteStr(exchange.query);
    wait();
    ReplyCount = line.InputCount();
    if (ReplyCount <= 0)
        return;
    line.ReadStr(ReplyText, ReplyCount);
    // The answer counts as a NUL-terminated string: bytes behind an embedded NUL are not seen.
    // A missing point shows on the chart; a value cut short by the buffers would not.
    const char *answer = ReplyText.c_str();
    if (!ExtractValueText(answer, exchange.marker) || valueTextCut(answer, exchange.marker))
        return;
    FilterValueText(ValueText);
    exchange.reading = toReading(TextToFloatDef(ValueText, 0));
    series.AddY(static_cast<double>(exchange.reading), "", exchange.colour);
}

}  // namespace

void greetSupply(MeterLine &line) { line.WriteStr("Hello..."); }

void waitForAnswer() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

void pollTick(MeterLine &line, ReadingSeries &voltage, ReadingSeries &current)
{
    pollTick(line, voltage, current, waitForAnswer);
}

void pollTick(MeterLine &line, ReadingSeries &voltage, ReadingSeries &current, void (*wait)())
{
    const Exchange exchanges[] = {
        {"u?\r", 'U', Voltage, kVoltageColour},
        {"i?\r", 'I', Current, kCurrentColour},
    };
    runExchange(line, exchanges[0], voltage, wait);
    runExchange(line, exchanges[1], current, wait);
}

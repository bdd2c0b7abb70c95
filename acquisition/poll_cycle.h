#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "acquisition/meter_line.h"
#include "acquisition/reading_series.h"

// State of the latest exchange, shared by the poll cycle and the decoding (with ValueText in
// decoding.h). One set for the whole process, and unguarded: one poll loop per process, its
// ticks one after another on whichever thread runs them (the window's poll thread,
// meltrion-log's main loop); two ticks at once would overwrite each other's replies.
extern std::string ReplyText;    // bytes of the latest read
extern std::int32_t ReplyCount;  // bytes that were waiting at the latest exchange
extern float Voltage;            // latest voltage reading, volts
extern float Current;            // latest current reading, amperes

// Raised when a reading lies beyond single precision.
class EOverflow : public std::runtime_error {
public:
    EOverflow() : std::runtime_error("Floating point overflow") {}
};

// Greets the supply with "Hello...", once on connecting, before the first tick.
void greetSupply(MeterLine &line);

// One tick: asks for the voltage ("u?\r", marker 'U') and then the current ("i?\r",
// marker 'I'), waiting 100 ms for each answer, and appends each decoded reading to its
// series. A serial failure or EOverflow ends the tick.
void pollTick(MeterLine &line, ReadingSeries &voltage, ReadingSeries &current);

// The wait pollTick blocks in after each query: 100 ms on the calling thread.
void waitForAnswer();

// The same tick with another wait in place of waitForAnswer, for drivers that feed the
// answers themselves and have no supply to wait for.
void pollTick(MeterLine &line, ReadingSeries &voltage, ReadingSeries &current, void (*wait)());

#pragma once

// The logger's texts as the MQTT tests and benches read them back: its CSV rows, its JSON
// payloads and the counts in its messages. Their forms are fixed and simple, so they are read
// by a scanner of a few lines rather than <regex>, whose libstdc++ code does not compile
// without warnings under the sanitizers.

#include <optional>
#include <string>
#include <string_view>

// A CSV row, time,series,x,y.
struct CsvRow {
    std::string time;
    std::string series;
    int x;
    std::string y;
};

// A reading's payload, {"time":"...","x":N,"y":Y,"unit":"V"}.
struct ReadingPayload {
    std::string time;
    int x;
    std::string y;
    std::string unit;
};

// Each reads the whole text, or nothing: a row or payload of another form gives no value.
std::optional<CsvRow> ParseCsvRow(std::string_view line);
std::optional<ReadingPayload> ParsePayload(std::string_view payload);

// The X of a payload that has one, wherever it stands.
std::optional<int> PayloadX(std::string_view payload);

// The count standing before the first "<count> <phrase>" in text.
std::optional<unsigned long> CountBefore(std::string_view text, std::string_view phrase);

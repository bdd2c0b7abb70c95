#include "tests/mqtt/logger_texts.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

// Reads a text front to back; each step takes what it wants from the front or reports that
// it is not there.
class Scanner {
public:
    explicit Scanner(std::string_view text) : rest(text) {}

    bool Take(std::string_view literal)
    {
        if (!rest.starts_with(literal))
            return false;
        rest.remove_prefix(literal.size());
        return true;
    }

    // One or more characters up to the first of stops, or to the end if stops may end it.
    std::optional<std::string> Field(std::string_view stops)
    {
        const std::size_t end = std::min(rest.find_first_of(stops), rest.size());
        if (end == 0)
            return std::nullopt;
        std::string field(rest.substr(0, end));
        rest.remove_prefix(end);
        return field;
    }

    std::optional<int> Number()
    {
        int value = 0;
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
        if (error != std::errc{} || !std::isdigit(static_cast<unsigned char>(rest.front())))
            return std::nullopt;
        rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
        return value;
    }

    bool AtEnd() const { return rest.empty(); }

private:
    std::string_view rest;
};

}

std::optional<CsvRow> ParseCsvRow(std::string_view line)
{
    Scanner scan(line);
    CsvRow row;
    const auto time = scan.Field(",");
    if (!time || !scan.Take(","))
        return std::nullopt;
    row.time = *time;
    if (scan.Take("voltage,"))
        row.series = "voltage";
    else if (scan.Take("current,"))
        row.series = "current";
    else
        return std::nullopt;
    const auto x = scan.Number();
    if (!x || !scan.Take(","))
        return std::nullopt;
    row.x = *x;
    const auto y = scan.Field(",");
    if (!y || !scan.AtEnd())
        return std::nullopt;
    row.y = *y;
    return row;
}

std::optional<ReadingPayload> ParsePayload(std::string_view payload)
{
    Scanner scan(payload);
    ReadingPayload reading;
    if (!scan.Take(R"({"time":")"))
        return std::nullopt;
    const auto time = scan.Field("\"");
    if (!time || !scan.Take(R"(","x":)"))
        return std::nullopt;
    reading.time = *time;
    const auto x = scan.Number();
    if (!x || !scan.Take(R"(,"y":)"))
        return std::nullopt;
    reading.x = *x;
    const auto y = scan.Field(",");
    if (!y || !scan.Take(R"(,"unit":")"))
        return std::nullopt;
    reading.y = *y;
    if (scan.Take(R"(V"})"))
        reading.unit = "V";
    else if (scan.Take(R"(A"})"))
        reading.unit = "A";
    else
        return std::nullopt;
    if (!scan.AtEnd())
        return std::nullopt;
    return reading;
}

std::optional<int> PayloadX(std::string_view payload)
{
    const std::string_view key = R"("x":)";
    const std::size_t at = payload.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    return Scanner(payload.substr(at + key.size())).Number();
}

std::optional<unsigned long> CountBefore(std::string_view text, std::string_view phrase)
{
    const std::string needle = " " + std::string(phrase);
    for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) {
        std::size_t begin = at;
        while (begin > 0 && std::isdigit(static_cast<unsigned char>(text[begin - 1])))
            --begin;
        unsigned long count = 0;
        if (begin < at && std::from_chars(text.data() + begin, text.data() + at, count).ec == std::errc{})
            return count;
    }
    return std::nullopt;
}

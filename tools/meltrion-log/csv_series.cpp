#include "tools/meltrion-log/csv_series.h"

#include <charconv>
#include <chrono>
#include <ctime>

namespace {

// ISO 8601 in UTC with milliseconds: 2026-05-04T13:07:01.250Z
std::string UtcNow()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(ms));
    return text;
}

// The reading is a float widened for the chart; its shortest form reads back as that float.
std::string ReadingText(double value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, static_cast<float>(value));
    return std::string(text, result.ptr);
}

}  // namespace

void CsvSeries::PrintHeader(std::FILE *out)
{
    std::fputs("time,series,x,y\n", out);
    std::fflush(out);
}

void CsvSeries::AddY(double value, const std::string &, TColor)
{
    std::fprintf(out_, "%s,%s,%d,%s\n", UtcNow().c_str(), name_.c_str(), count_,
                 ReadingText(value).c_str());
    std::fflush(out_);
    ++count_;
}

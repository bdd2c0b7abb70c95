#include "tools/meltrion-log/csv_output.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void raiseLost(int error)
{
    throw EOutputLost(std::string("Unable to write the CSV to standard output: ") + std::strerror(error));
}

}  // namespace

void CsvOutput::printHeader()
{
    if (std::fputs("time,series,x,y\n", out_) < 0)
        raiseLost(errno);
    flush();
}

void CsvOutput::print(const Reading &reading)
{
    if (std::fprintf(out_, "%s,%s,%d,%s\n", reading.time.c_str(), reading.series.c_str(), reading.x,
                     readingText(reading.y).c_str()) < 0)
        raiseLost(errno);
    flush();
}

void CsvOutput::flush()
{
    if (std::fflush(out_) != 0)
        raiseLost(errno);
}

#include "tools/meltrion-log/diagnostics.h"

#include <cstdio>

#include "tools/meltrion-log/utc_time.h"

std::string StampedLine(const std::string &message)
{
    return UtcTimeNow() + " " + message;
}

void WriteDiagnostic(const std::string &line)
{
    const std::string whole = line + "\n";
    std::fwrite(whole.data(), 1, whole.size(), stderr);
    std::fflush(stderr);
}

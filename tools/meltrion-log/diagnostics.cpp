#include "tools/meltrion-log/diagnostics.h"

#include <cstdio>

#include "tools/meltrion-log/utc_time.h"

std::string stampedLine(const std::string &message)
{
    return utcTimeNow() + " " + message;
}

void writeDiagnostic(const std::string &line)
{
    const std::string whole = line + "\n";
    std::fwrite(whole.data(), 1, whole.size(), stderr);
    std::fflush(stderr);
}

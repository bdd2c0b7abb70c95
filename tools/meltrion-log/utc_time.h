#pragma once

#include <string>

// The time of a reading or a message: ISO 8601 in UTC with milliseconds, 2026-05-04T13:07:01.250Z.
std::string utcTimeNow();

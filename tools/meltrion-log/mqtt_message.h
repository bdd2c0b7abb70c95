#pragma once

#include <string>

#include "tools/meltrion-log/reading.h"

// {"time":"2026-12-22T05:08:20.378Z","x":0,"y":12.34,"unit":"V"}
std::string readingJson(const Reading &reading);

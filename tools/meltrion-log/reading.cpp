#include "tools/meltrion-log/reading.h"

#include <charconv>

std::string readingText(float value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

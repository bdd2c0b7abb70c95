#include "acquisition/decoding.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

char ValueText[64];

namespace {

constexpr std::size_t kWorkSize = 128;

// The answer as far as a working copy holds it: at most kWorkSize - 1 characters, never reading
// past them, so a long answer without its NUL within reach is still safe to decode.
void copyToWork(char (&work)[kWorkSize], const char *text)
{
    std::memset(work, 0, sizeof work);
    for (std::size_t i = 0; i + 1 < kWorkSize && text[i] != '\0'; ++i)
        work[i] = text[i];
}

void clearValueText() { std::memset(ValueText, 0, sizeof ValueText); }

// The supply's bytes 0x80-0xFF count as negative, as the meter protocol was first decoded.
signed char signedCode(char c) { return static_cast<signed char>(c); }

// '+' to '9' runs, in ASCII, over + , - . / and the digits.
bool isNumberChar(signed char c) { return (c >= '+' && c <= '9') || c == 'E'; }

}  // namespace

bool ExtractValueText(const char *text, char marker)
{
    char work[kWorkSize];
    copyToWork(work, text);
    clearValueText();

    std::size_t i = 0;
    while (work[i] != '\0' && signedCode(work[i]) != signedCode(marker))
        ++i;
    if (work[i] == '\0')
        return false;

    ++i;
    for (std::size_t out = 0; out + 1 < sizeof ValueText && work[i] != '\0'; ++out, ++i)
        ValueText[out] = work[i];
    return ValueText[0] != '\0';
}

bool valueTextCut(const char *text, char marker)
{
    const std::size_t length = std::strlen(text);
    const std::size_t seen = std::min(length, kWorkSize - 1);
    const char *found = std::find(text, text + seen, marker);
    if (found == text + seen)
        return false;
    const std::size_t from = static_cast<std::size_t>(found - text) + 1;
    const std::size_t kept = std::min(seen - from, sizeof ValueText - 1);
    if (from + kept == length)
        return false;
    return std::memchr(text + from, '_', kept) == nullptr;
}

void FilterValueText(const char *text)
{
    char work[kWorkSize];
    copyToWork(work, text);  // before clearing: text is usually ValueText itself
    clearValueText();

    std::size_t out = 0;
    for (std::size_t i = 0; work[i] != '\0' && work[i] != '_'; ++i) {
        signed char c = signedCode(work[i]);
        if (c == '.')
            c = ',';
        if (isNumberChar(c) && out + 1 < sizeof ValueText)
            ValueText[out++] = static_cast<char>(c);
    }
}

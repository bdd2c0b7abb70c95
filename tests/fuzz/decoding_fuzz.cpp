// Feeds arbitrary answers to the decoding and checks them against a plain model of what the
// routines must do, with the answer placed so that any read past the buffers shows.
//
// The model restates the decoding's own rules (the 127-character window, the 63-character
// value, which characters count as a number's) in other words: a wrong rule would be copied
// here as well. What this target catches is reads and writes past the buffers, a ValueText
// left unterminated, and the routines disagreeing with each other on arbitrary input; the
// rules themselves are pinned by the written-out cases of tests/acquisition/decoding_test.cpp.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "acquisition/decoding.h"

namespace {

void Check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "decoding_fuzz: %s\n", what);
        std::abort();
    }
}

// What the working copy sees: the text up to its NUL, at most 127 characters.
std::string Seen(const char *text)
{
    std::string seen;
    while (seen.size() < 127 && text[seen.size()] != '\0')
        seen += text[seen.size()];
    return seen;
}

std::string ExpectedExtract(const char *text, char marker)
{
    const std::string seen = Seen(text);
    const std::size_t at = seen.find(marker);
    return at == std::string::npos ? std::string() : seen.substr(at + 1, 63);
}

// The number characters up to the first '_', '.' as ','; as many as `limit` allows.
std::string Filtered(const std::string &text, std::size_t limit)
{
    std::string kept;
    for (char c : text) {
        if (c == '_')
            break;
        if (c == '.')
            c = ',';
        if (((c >= '+' && c <= '9') || c == 'E') && kept.size() < limit)
            kept += c;
    }
    return kept;
}

std::string ExpectedFilter(const char *text) { return Filtered(Seen(text), 63); }

// Everything behind the first marker of the answer's first 127 characters, however long.
std::string Behind(const std::string &answer, char marker)
{
    const std::size_t at = answer.substr(0, 127).find(marker);
    return at == std::string::npos ? std::string() : answer.substr(at + 1);
}

bool ValueTextTerminated() { return std::memchr(ValueText, '\0', sizeof ValueText) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const char marker = static_cast<char>(data[0]);
    // The answer sits at the very end of its allocation and has no NUL of its own when it is
    // long: nothing may be read beyond it.
    const std::size_t length = size - 1;
    const std::size_t allocation = length >= 127 ? length : length + 1;
    std::unique_ptr<char[]> text(new char[allocation]);
    std::memcpy(text.get(), data + 1, length);
    if (allocation > length)
        text[length] = '\0';

    const std::string extracted = ExpectedExtract(text.get(), marker);
    Check(ExtractValueText(text.get(), marker) == !extracted.empty(), "extraction result");
    Check(ValueTextTerminated(), "ValueText not terminated after extraction");
    Check(ValueText == extracted, "extracted text");

    const std::string filtered = ExpectedFilter(ValueText);
    FilterValueText(ValueText);
    Check(ValueTextTerminated(), "ValueText not terminated after filtering");
    Check(ValueText == filtered, "filtered text");

    // A value the poll cycle takes is the one a decoder without buffers would read: either
    // nothing behind the marker was lost, or the '_' that ends the value was kept.
    const std::string answer(text.get(), length);
    const std::string whole(answer.c_str());
    const std::string behind = Behind(whole, marker);
    const bool cut = extracted.size() < behind.size() && extracted.find('_') == std::string::npos;
    Check(valueTextCut(answer.c_str(), marker) == cut, "cut value");
    if (!extracted.empty() && !cut)
        Check(ValueText == Filtered(behind, std::string::npos), "a value that was cut is taken");

    FilterValueText(text.get());
    Check(ValueText == ExpectedFilter(text.get()), "filtered answer");

    const long double sentinel = -777.0L;
    const long double value = TextToFloatDef(ValueText, sentinel);
    Check(value == sentinel || __builtin_isfinite(value), "conversion gave no finite number");
    const std::string raw = Seen(text.get());
    const long double rawValue = TextToFloatDef(raw.c_str(), sentinel);
    Check(rawValue == sentinel || __builtin_isfinite(rawValue), "raw conversion gave no finite number");
    return 0;
}

#include "tools/psu-sim/answer_shapes.h"

#include <algorithm>
#include <cstdio>

using std::chrono::milliseconds;

std::vector<Piece> shapeAnswer(const std::string &answer, Mode mode, std::size_t longLength, Supply &supply)
{
    switch (mode) {
    case Mode::Normal:
        return {{milliseconds(0), answer}};
    case Mode::Silent:
        return {};
    case Mode::NoMarker:
        return {{milliseconds(0), answer.substr(1)}};
    case Mode::Late:
        return {{milliseconds(150), answer}};
    case Mode::Split: {
        // Four pieces as even as the length allows; an answer shorter than four bytes goes
        // in as many pieces as it has bytes, since an empty write sends nothing.
        std::vector<Piece> pieces;
        const std::size_t count = std::min<std::size_t>(kSplitPieces, answer.size());
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t from = i * answer.size() / count;
            const std::size_t to = (i + 1) * answer.size() / count;
            pieces.push_back({milliseconds(i == 0 ? 0 : 10), answer.substr(from, to - from)});
        }
        return pieces;
    }
    case Mode::Nul: {
        // Inside the number: at its decimal point, or where it ends ("nan", "inf") when it
        // has none.
        std::string bytes = answer;
        std::size_t at = bytes.find('.');
        if (at == std::string::npos)
            at = bytes.find('_');
        bytes.insert(at, 1, '\0');
        return {{milliseconds(0), bytes}};
    }
    case Mode::Long: {
        std::string bytes = answer.substr(0, answer.size() - 1);
        if (bytes.size() + 1 < longLength)
            bytes.append(longLength - 1 - bytes.size(), '=');
        return {{milliseconds(0), bytes + '\r'}};
    }
    case Mode::Garbage: {
        std::string bytes(16 + supply.randomByte() % 33, '\0');
        for (char &b : bytes)
            b = static_cast<char>(0x80 | supply.randomByte());
        return {{milliseconds(0), bytes}};
    }
    }
    return {};
}

std::string escapeAnswer(const std::string &bytes)
{
    std::string line;
    for (unsigned char b : bytes) {
        if (b == '\\')
            line += "\\\\";
        else if (b == '\r')
            line += "\\r";
        else if (b == '\n')
            line += "\\n";
        else if (b >= 0x20 && b <= 0x7E)
            line += static_cast<char>(b);
        else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            line += hex;
        }
    }
    return line;
}

#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tools/psu-sim/options.h"
#include "tools/psu-sim/supply.h"

// One write to the line, made after a pause.
struct Piece {
    std::chrono::milliseconds pause;
    std::string bytes;
};

// The split mode's number of writes.
inline constexpr std::size_t kSplitPieces = 4;

// How an answer goes out in the chosen mode: the pieces to write in order (none for silence).
// The marker is the answer's first byte.
std::vector<Piece> shapeAnswer(const std::string &answer, Mode mode, std::size_t longLength, Supply &supply);

// The answer as one line of the answers file (see --help).
std::string escapeAnswer(const std::string &bytes);

#pragma once

#include <string_view>

// The long double nearest to ±digits × 10^exponent, ties to even, as a correctly rounding
// strtold gives it: subnormal near zero, ±infinity past the largest finite value. Exact
// integer arithmetic, so the result is the same with every C library and in every locale.
// `digits` holds only '0' to '9'.
long double nearestLongDouble(bool negative, std::string_view digits, long exponent);

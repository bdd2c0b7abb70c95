/*
 * Turns decimal digits and a power of ten into a correctly rounded long double, using whole-number
 * arithmetic up to the last step. The digits become one big integer, which is multiplied by the
 * power of ten or, for a negative exponent, shifted left and divided by it. The leading bits then
 * form the mantissa, the bits below them decide the rounding, and ldexp applies the binary
 * exponent.
 */
#include "acquisition/nearest_long_double.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <vector>

static_assert(LDBL_MANT_DIG <= 64, "the mantissa is gathered in 64 bits");

namespace {

// An unsigned integer of any size, 32 bits a limb, least significant first, no zero limb on top.
using Natural = std::vector<std::uint32_t>;

// Replaces n by n × factor + addend. The 64-bit sum cannot overflow, since (2^32 - 1)^2 + 2^32 - 1
// is below 2^64. An empty n stays empty while the addend is 0, so leading zeros add no limb.
void multiplyAdd(Natural &n, std::uint32_t factor, std::uint32_t addend)
{
    std::uint64_t carry = addend;
    for (std::uint32_t &limb : n) {
        const std::uint64_t v = std::uint64_t(limb) * factor + carry;
        limb = static_cast<std::uint32_t>(v);
        carry = v >> 32;
    }
    if (carry != 0)
        n.push_back(static_cast<std::uint32_t>(carry));
}

void multiplyByPowerOfTen(Natural &n, long exponent)
{
    // 10^9 is the largest power of ten that fits a limb: exponent 20 takes two such passes and a
    // last factor of 100.
    for (; exponent >= 9; exponent -= 9)
        multiplyAdd(n, 1'000'000'000, 0);
    std::uint32_t rest = 1;
    while (exponent-- > 0)
        rest *= 10;
    multiplyAdd(n, rest, 0);
}

long bitLength(const Natural &n)
{
    return n.empty() ? 0 : 32 * long(n.size()) - std::countl_zero(n.back());
}

bool bitAt(const Natural &n, long i)
{
    return std::size_t(i / 32) < n.size() && (n[i / 32] >> (i % 32) & 1) != 0;
}

bool anyBitBelow(const Natural &n, long end)
{
    for (long i = 0; i < end / 32; ++i)
        if (n[i] != 0)
            return true;
    return end % 32 != 0 && (n[end / 32] & ((std::uint32_t(1) << (end % 32)) - 1)) != 0;
}

Natural shiftedLeft(const Natural &n, long bits)
{
    Natural out(bits / 32, 0);
    std::uint32_t carry = 0;
    const int shift = bits % 32;
    for (std::uint32_t limb : n) {
        out.push_back(limb << shift | carry);
        // Shifting a 32-bit limb by 32 is undefined, so a move by whole limbs carries nothing.
        carry = shift == 0 ? 0 : limb >> (32 - shift);
    }
    if (carry != 0)
        out.push_back(carry);
    return out;
}

bool lessThan(const Natural &a, const Natural &b)
{
    if (a.size() != b.size())
        return a.size() < b.size();
    for (std::size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i])
            return a[i] < b[i];
    return false;
}

// Requires a >= b. Trimming zero limbs from the top lets lessThan compare sizes first.
void subtract(Natural &a, const Natural &b)
{
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::int64_t v = std::int64_t(a[i]) - (i < b.size() ? b[i] : 0) - borrow;
        borrow = v < 0;
        a[i] = static_cast<std::uint32_t>(v + (borrow << 32));
    }
    while (!a.empty() && a.back() == 0)
        a.pop_back();
}

// numerator / denominator by shift and subtract; `inexact` tells a remainder.
Natural quotient(Natural numerator, const Natural &denominator, bool &inexact)
{
    Natural q;
    // The top bits align at the first i, so the numerator stays below twice the shifted
    // denominator and one subtraction per place is enough.
    for (long i = bitLength(numerator) - bitLength(denominator); i >= 0; --i) {
        const Natural shifted = shiftedLeft(denominator, i);
        if (!lessThan(numerator, shifted)) {
            subtract(numerator, shifted);
            if (q.size() <= std::size_t(i / 32))
                q.resize(i / 32 + 1, 0);
            q[i / 32] |= std::uint32_t(1) << (i % 32);
        }
    }
    inexact = !numerator.empty();
    return q;
}

}  // namespace

long double nearestLongDouble(bool negative, std::string_view digits, long exponent)
{
    Natural n;
    for (std::size_t at = 0; at < digits.size(); at += 9) {
        const std::string_view chunk = digits.substr(at, 9);
        std::uint32_t factor = 1, value = 0;
        for (char c : chunk) {
            factor *= 10;
            value = value * 10 + std::uint32_t(c - '0');
        }
        multiplyAdd(n, factor, value);
    }
    while (!n.empty() && n.back() == 0)
        n.pop_back();
    if (n.empty())
        return negative ? -0.0L : 0.0L;

    // The value is n × 2^scale, and more than n when `inexact`.
    long scale = 0;
    bool inexact = false;
    if (exponent >= 0) {
        multiplyByPowerOfTen(n, exponent);
    } else {
        Natural divisor{1};
        multiplyByPowerOfTen(divisor, -exponent);
        // Enough quotient bits for the widest mantissa and the rounding bit below it.
        const long shift = std::max(0L, LDBL_MANT_DIG + 2 + bitLength(divisor) - bitLength(n));
        n = quotient(shiftedLeft(n, shift), divisor, inexact);
        scale = -shift;
    }

    // Below the smallest normal number the mantissa loses a bit for every power of two.
    const long length = bitLength(n);
    const long top = length - 1 + scale;
    constexpr long smallestNormal = LDBL_MIN_EXP - 1;
    const long precision = LDBL_MANT_DIG - std::max(0L, smallestNormal - top);
    // A precision of exactly 0 goes on: the value is then at least half the smallest subnormal and
    // may still round up to it.
    if (precision < 0)
        return negative ? -0.0L : 0.0L;

    const long dropped = std::max(0L, length - precision);
    std::uint64_t mantissa = 0;
    for (long i = length - 1; i >= dropped; --i)
        mantissa = mantissa << 1 | std::uint64_t(bitAt(n, i));
    if (dropped > 0) {
        const bool half = bitAt(n, dropped - 1);
        const bool beyondHalf = inexact || anyBitBelow(n, dropped - 1);
        // A tie goes to the even mantissa: with 64 bits, 2^64 + 1 becomes 2^64, while 2^64 + 3
        // becomes 2^64 + 4. Only a full 64-bit mantissa can wrap to 0; the 2^64 it stood for is
        // then written as 2^63 with the scale one higher.
        if (half && (beyondHalf || (mantissa & 1) != 0) && ++mantissa == 0) {
            mantissa = std::uint64_t(1) << 63;
            ++scale;
        }
    }
    const long double magnitude = std::ldexp(static_cast<long double>(mantissa), int(scale + dropped));
    return negative ? -magnitude : magnitude;
}

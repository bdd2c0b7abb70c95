// The exact conversion against glibc's strtold in the C locale, which rounds correctly too:
// the two must agree bit for bit, on ties, near the largest value and among the subnormals.
#include "acquisition/nearest_long_double.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

long double byGlibc(bool negative, const std::string &digits, long exponent)
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    const std::string text = (negative ? "-" : "") + digits + "e" + std::to_string(exponent);
    return strtold_l(text.c_str(), nullptr, c);
}

void expectSameBits(bool negative, const std::string &digits, long exponent)
{
    const long double ours = nearestLongDouble(negative, digits, exponent);
    const long double theirs = byGlibc(negative, digits, exponent);
    // The 80-bit format's ten bytes; the padding beyond them is not compared.
    EXPECT_EQ(std::memcmp(&ours, &theirs, 10), 0)
        << (negative ? "-" : "") << digits << "e" << exponent << ": " << ours << " vs " << theirs;
}

TEST(NearestLongDouble, TiesGoToEven)
{
    expectSameBits(false, "18446744073709551617", 0);  // 2^64 + 1: down to 2^64
    expectSameBits(false, "18446744073709551619", 0);  // 2^64 + 3: up to 2^64 + 4
    expectSameBits(false, "18446744073709551618", 0);
    expectSameBits(true, "36893488147419103233", 0);
    expectSameBits(false, "5", -1);
    expectSameBits(false, "0", 0);
    expectSameBits(true, "000", 7);
}

TEST(NearestLongDouble, AgreesAcrossTheRange)
{
    std::mt19937_64 random(20261225);
    std::uniform_int_distribution<int> length(1, 40), digit(0, 9);
    // The whole range, the top where it overflows, and the subnormals down to zero.
    const std::pair<long, long> ranges[] = {{-5000, 5000}, {4890, 4935}, {-4990, -4900}, {-30, 30}};
    for (auto [low, high] : ranges) {
        std::uniform_int_distribution<long> exponent(low, high);
        for (int i = 0; i < 4000; ++i) {
            std::string digits;
            for (int n = length(random); n > 0; --n)
                digits += char('0' + digit(random));
            expectSameBits(i % 2 == 0, digits, exponent(random));
        }
    }
}

TEST(NearestLongDouble, AgreesOnLongDigitStrings)
{
    // 2^-16445, the smallest subnormal, and a tie between it and zero, written out in full.
    std::string tie = "1";
    for (int i = 0; i < 16446; ++i) {
        int carry = 0;
        for (auto d = tie.rbegin(); d != tie.rend(); ++d) {
            const int v = (*d - '0') * 5 + carry;
            *d = char('0' + v % 10);
            carry = v / 10;
        }
        if (carry)
            tie.insert(tie.begin(), char('0' + carry));
    }
    expectSameBits(false, tie, -16446);
    expectSameBits(false, tie + "1", -16447);
    expectSameBits(false, tie.substr(0, tie.size() - 1) + "4", -16446);
}

}  // namespace

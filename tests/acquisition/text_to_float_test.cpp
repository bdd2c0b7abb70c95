#include "acquisition/decoding.h"

#include <clocale>
#include <string>

#include <gtest/gtest.h>

namespace {

// Not a reading any supply sends, so a text that is not a number shows as this.
constexpr long double NotANumber = -777.0L;

struct Conversion {
    const char *text;
    long double value;
};

void PrintTo(const Conversion &c, std::ostream *os) { *os << '"' << c.text << '"'; }

class Conversions : public testing::TestWithParam<Conversion> {};

TEST_P(Conversions, FollowTheNumberGrammar)
{
    EXPECT_EQ(TextToFloatDef(GetParam().text, NotANumber), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Grammar, Conversions, testing::Values(
    Conversion{"12,34", 12.34L},
    Conversion{",52", 0.52L},
    Conversion{"5,", 5.0L},
    Conversion{",", 0.0L},
    Conversion{"12", 12.0L},
    Conversion{"  -12,5  ", -12.5L},
    Conversion{"+0,1", 0.1L},
    Conversion{"+1,25E+01", 12.5L},
    Conversion{"1,5e3", 1500.0L},
    Conversion{"12,34E", 12.34L},
    Conversion{"1,5E-", 1.5L},
    Conversion{",E2", 0.0L},
    Conversion{"", NotANumber},
    Conversion{"   ", NotANumber},
    Conversion{"+", NotANumber},
    Conversion{"-E5", NotANumber},
    Conversion{"E5", NotANumber},
    Conversion{"--1", NotANumber},
    Conversion{"1 2", NotANumber},
    Conversion{"\t1", NotANumber},
    Conversion{"12,345,6", NotANumber},
    Conversion{"12,34EE", NotANumber},
    Conversion{"1/2", NotANumber},
    Conversion{"12.34", NotANumber},
    Conversion{"0x10", NotANumber},
    Conversion{"inf", NotANumber},
    Conversion{"nan", NotANumber}));

// Exponent digits are taken while the exponent so far is below 500: E500 and E4999 are read
// whole, while in E49999 the last digit is left over.
INSTANTIATE_TEST_SUITE_P(Exponent, Conversions, testing::Values(
    Conversion{"1E500", 1E500L},
    Conversion{"1E-500", 1E-500L},
    Conversion{"1E0500", 1E500L},
    Conversion{"1E499", 1E499L},
    Conversion{"1E-4999", 0.0L},
    Conversion{"1E-49999", NotANumber},
    Conversion{"1E4999", NotANumber},
    Conversion{"1E49999", NotANumber},
    Conversion{"1E4932", 1E4932L},
    Conversion{"1,18E4932", 1.18E4932L},
    Conversion{"1E4933", NotANumber},
    Conversion{"-1E4933", NotANumber},
    Conversion{"0,00001E4937", 1E4932L}));

TEST(Conversion, ExtendedPrecisionIsKept)
{
    EXPECT_EQ(TextToFloatDef("0,1", 0), 0.1L);
    EXPECT_NE(static_cast<double>(TextToFloatDef("0,1", 0)), TextToFloatDef("0,1", 0));
    EXPECT_EQ(TextToFloatDef("1,0000000000000000001", 0), 1.0000000000000000001L);
}

// The separator is ',' whatever the process locale says, so a fractional reading is never
// lost to a '.' locale and a ',' locale changes nothing either.
class UnderLocale : public testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        saved_ = std::setlocale(LC_ALL, nullptr);
        if (!std::setlocale(LC_ALL, GetParam()))
            GTEST_SKIP() << "locale " << GetParam() << " is not generated (scripts/setup makes it)";
    }
    void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }

private:
    std::string saved_;
};

TEST_P(UnderLocale, CommaIsTheDecimalSeparator)
{
    EXPECT_EQ(TextToFloatDef("12,34", 0), 12.34L);
    EXPECT_EQ(TextToFloatDef("+1,25E+01", 0), 12.5L);
    EXPECT_EQ(TextToFloatDef("12", 0), 12.0L);
    EXPECT_EQ(TextToFloatDef("12.34", 0), 0.0L);

    FilterValueText("12.34_V\r");
    EXPECT_EQ(TextToFloatDef(ValueText, 0), 12.34L);
}

INSTANTIATE_TEST_SUITE_P(Locales, UnderLocale, testing::Values("C", "pl_PL.UTF-8"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return info.index == 0 ? std::string("C") : std::string("pl_PL");
                         });

}  // namespace

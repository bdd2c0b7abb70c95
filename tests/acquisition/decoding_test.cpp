/*
 * Tests how an answer of the supply becomes a number: the text behind a marker is extracted,
 * filtered down to number characters and converted. The stages share the buffer ValueText, so they
 * run in that order, and a result has to be read before the next call overwrites it. Tables cover
 * the whole chain and the extraction alone; the other tests cover the filter, the clearing of the
 * buffer, the limits of 127 characters read and 63 kept, and the report of a value cut short.
 */
#include "acquisition/decoding.h"

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

struct Decoded {
    bool extracted;
    std::string filtered;
    long double value;
};

// The three stages as the poll cycle runs them on one answer.
Decoded Decode(const std::string &answer, char marker)
{
    Decoded d{ExtractValueText(answer.c_str(), marker), "", 0};
    // Input and output are the same buffer here, so the filter has to work in place.
    FilterValueText(ValueText);
    d.filtered = ValueText;
    // Text that is no number gives the default 0, so the rows expecting 0.0 are those whose
    // conversion fails.
    d.value = TextToFloatDef(ValueText, 0);
    return d;
}

struct WorkedExample {
    const char *behindMarker;
    const char *filtered;
    long double value;
};

class WorkedExamples : public testing::TestWithParam<WorkedExample> {};

TEST_P(WorkedExamples, DecodeAsTheSupplysAnswer)
{
    const WorkedExample &e = GetParam();
    const Decoded d = Decode(std::string("U") + e.behindMarker, 'U');
    EXPECT_TRUE(d.extracted);
    EXPECT_EQ(d.filtered, e.filtered);
    EXPECT_EQ(d.value, e.value);
}

// Dropped characters leave no gap: "12.3 V 45.6 W" runs together as "12,345,6", whose two commas
// make it no number, and "1.5e3" loses its lowercase e and gives 1.53, not 1500. The E of "SET"
// stays, and one at the end still converts; the two left by "V ENABLED" do not.
INSTANTIATE_TEST_SUITE_P(Table, WorkedExamples, testing::Values(
    WorkedExample{"12.34_V\r", "12,34", 12.34L},
    WorkedExample{"+1.25E+01\r", "+1,25E+01", 12.5L},
    WorkedExample{"0.500A\r\n", "0,500", 0.5L},
    WorkedExample{"=5.0 V", "5,0", 5.0L},
    WorkedExample{"12.3 V 45.6 W", "12,345,6", 0.0L},
    WorkedExample{"1/2", "1/2", 0.0L},
    WorkedExample{"_12.0", "", 0.0L},
    WorkedExample{"1.5e3", "1,53", 1.53L},
    WorkedExample{"12.34 SET\r", "12,34E", 12.34L},
    WorkedExample{".52_A\r", ",52", 0.52L},
    WorkedExample{"12.34 V ENABLED", "12,34EE", 0.0L}));

struct Extraction {
    std::string answer;
    char marker;
    bool extracted;
    std::string valueText;
};

class Extractions : public testing::TestWithParam<Extraction> {};

TEST_P(Extractions, CopyEverythingBehindTheFirstMarker)
{
    const Extraction &e = GetParam();
    EXPECT_EQ(ExtractValueText(e.answer.c_str(), e.marker), e.extracted);
    EXPECT_EQ(std::string(ValueText), e.valueText);
}

// A marker with nothing behind it counts as not found ("12U"), while a lone "\r" behind it is
// enough. The octal escape in "U1\0002" takes three digits, so the four characters are U, 1, NUL
// and 2, and the NUL ends the text.
INSTANTIATE_TEST_SUITE_P(Table, Extractions, testing::Values(
    Extraction{"", 'U', false, ""},
    Extraction{"ERR\r", 'U', false, ""},
    Extraction{"12U", 'U', false, ""},
    Extraction{"U\r", 'U', true, "\r"},
    Extraction{"xxU1.0U2.0", 'U', true, "1.0U2.0"},
    Extraction{"u1.0", 'U', false, ""},
    Extraction{"U1.0\rI0.5\r", 'I', true, "0.5\r"},
    Extraction{std::string("U1\0002", 4), 'U', true, "1"},
    Extraction{"\xd5U3", 'U', true, "3"},
    Extraction{"U\xff\x80", 'U', true, "\xff\x80"}));

TEST(Decoding, MarkerSearchedFromTheStartDecidesTheValue)
{
    const Decoded d = Decode("xxU1.0U2.0", 'U');
    EXPECT_EQ(d.filtered, "1,02,0");
    EXPECT_EQ(d.value, 0.0L);
}

TEST(Decoding, FilterKeepsOnlyNumberCharactersUpToTheUnderscore)
{
    FilterValueText("a+b,c-d.e/f0123456789E_5");
    EXPECT_STREQ(ValueText, "+,-,/0123456789E");
    // 0xab, 0xb0 and 0xb9 are '+', '0' and '9' with the top bit set and must not pass for them.
    // The literal is split so that the 7 is not read as part of the hex escape.
    FilterValueText("\x80\xab\xb0\xb9\xff" "7");
    EXPECT_STREQ(ValueText, "7");
}

TEST(Decoding, EachRoutineClearsTheWholeBufferFirst)
{
    std::memset(ValueText, 'x', sizeof ValueText);
    ExtractValueText("U1", 'U');
    // Comparing all 64 bytes shows an x left behind the terminator, which a comparison of C
    // strings would miss.
    EXPECT_EQ(std::string(ValueText, sizeof ValueText), std::string("1") + std::string(63, '\0'));

    std::memset(ValueText, 'x', sizeof ValueText);
    FilterValueText("2");
    EXPECT_EQ(std::string(ValueText, sizeof ValueText), std::string("2") + std::string(63, '\0'));
}

// An answer is decoded from its first 127 characters and the remainder keeps its first 63.
TEST(Decoding, AnswersLongerThanTheBuffersAreCutNotOverrun)
{
    // Behind 127 spaces the marker is character 128 and goes unseen; behind 125 it is character
    // 126, and the 5 is the last one read.
    EXPECT_FALSE(ExtractValueText((std::string(127, ' ') + "U5").c_str(), 'U'));
    EXPECT_TRUE(ExtractValueText((std::string(125, ' ') + "U5").c_str(), 'U'));
    EXPECT_STREQ(ValueText, "5");

    const std::string digits(200, '7');
    EXPECT_TRUE(ExtractValueText(("U" + digits).c_str(), 'U'));
    EXPECT_EQ(std::string(ValueText), std::string(63, '7'));

    FilterValueText(digits.c_str());
    EXPECT_EQ(std::string(ValueText), std::string(63, '7'));
    // The 9 is character 155 of the input, past the 127 read, so it is missing although the buffer
    // has room.
    FilterValueText((std::string(100, 'x') + "12.5" + std::string(50, 'x') + "9").c_str());
    EXPECT_STREQ(ValueText, "12,5");
}

// Whether what the buffers kept of the text behind the marker may have cut the value short.
TEST(Decoding, AValueIsCutWhenTheBuffersKeepPartOfItsTextAndNoUnderscore)
{
    const std::string spaces61(61, ' ');
    const std::string banner122(122, '#');
    const struct {
        const char *name;
        std::string answer;
        bool cut;
    } cases[] = {
        {"61 spaces before the value: 63 kept end in \"12\"", "U" + spaces61 + "12.34_V\r", true},
        {"a banner before the first answer: 127 kept end in \"12.3\"", banner122 + "U12.345_V\r", true},
        {"the underscore is the 63rd character kept", "U" + spaces61 + "1_V\r", false},
        {"the underscore is the 127th character read", std::string(120, '#') + "U12.34_V\r", false},
        {"all 63 characters behind the marker kept", "U" + std::string(58, ' ') + "12.34", false},
        {"127 characters, the last is the value's", std::string(125, ' ') + "U5", false},
        {"128 characters, the value goes on", std::string(125, ' ') + "U55", true},
        {"200 digits and no underscore", "U" + std::string(200, '7'), true},
        {"long tail after the underscore", "U12.34_V" + std::string(500, 'x'), false},
        {"a NUL ends the answer before the buffers do", std::string("U1\0", 3) + std::string(90, '2'), false},
        {"marker beyond what is read", std::string(127, ' ') + "U5" + std::string(70, '5'), false},
        {"no marker", std::string(300, '5'), false},
        {"short answer", "U12.34_V\r", false},
    };
    for (const auto &c : cases) {
        ExtractValueText(c.answer.c_str(), 'U');
        EXPECT_EQ(valueTextCut(c.answer.c_str(), 'U'), c.cut) << c.name;
    }
}

// Input without a NUL within the first 127 bytes: nothing past them may be read. The text
// sits at the very end of an allocation so that a read beyond shows under a sanitizer.
TEST(Decoding, ReadsNoFurtherThanTheWorkingCopyHolds)
{
    std::unique_ptr<char[]> block(new char[127]);
    std::memset(block.get(), '1', 127);
    block[0] = 'U';
    EXPECT_TRUE(ExtractValueText(block.get(), 'U'));
    EXPECT_EQ(std::string(ValueText), std::string(63, '1'));
    // The filter drops the U and keeps 63 of the 126 ones.
    FilterValueText(block.get());
    EXPECT_EQ(std::string(ValueText), std::string(63, '1'));
}

}  // namespace

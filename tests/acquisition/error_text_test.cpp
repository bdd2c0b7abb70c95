/*
 * Checks when errorText adds a full stop, judged by the last byte of the message.
 */
#include <gtest/gtest.h>

#include "acquisition/error_text.h"

namespace {

// The window's error box and the logger's diagnostics both show messages through this rule.
TEST(ErrorText, AFullStopFollowsAMessageEndingAboveTheFullStopsCode)
{
    // The rows lie on both sides of '.', 0x2E: ')' and '-' are below it, '/' is just above. The
    // accented letter ends in the byte 0x85, which is above only when compared as unsigned.
    const struct {
        const char *message;
        const char *shown;
    } cases[] = {
        {"Floating point overflow", "Floating point overflow."},
        {"Unable to open com port (win error code: 2)", "Unable to open com port (win error code: 2)"},
        {"WriteFile function failed (win error code: 5)", "WriteFile function failed (win error code: 5)"},
        {"Already said.", "Already said."},
        {"ends in a dash -", "ends in a dash -"},  // '-' comes before '.'
        {"ends in a slash /", "ends in a slash /."},
        {"Pr\xC4\x85""d \xC4\x85", "Pr\xC4\x85""d \xC4\x85."},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(errorText(c.message), c.shown) << c.message;
}

}  // namespace

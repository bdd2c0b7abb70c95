// What Windows' codes mean for a port: the table's numbers against the SDK's names, the line let
// go on the codes of a lost one, and the hints for what Wine answers on a real port.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include <windows.h>

#include "serial/com_port.h"
#include "serial/line_io.h"
#include "serial/system_error_meaning.h"
#include "tests/serial/windows/far_line.h"

namespace {

// Builds the error by hand, so a code can be tried without making the system produce it. The
// operation's text matters as much as the code, since portErrorHint() gets both.
std::string hintAt(const char *operation, DWORD code)
{
    const EComPort error(operation, static_cast<int>(code));
    return portErrorHint(ErrorSystem::Windows, error.what(), error.osCode());
}

// Gives the hint for a failure that really happens; an exception of another type passes through
// and fails the test.
std::string hintOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const EComPort &error) {
        return portErrorHint(ErrorSystem::Windows, error.what(), error.osCode());
    }
    return "no error";
}

}  // namespace

TEST(WindowsErrorMeaning, TheTablesCodesAreTheSdksAndALostLineIsLetGo)
{
    using enum PortTrouble;
    using namespace com_error_text;
    const std::pair<DWORD, PortTrouble> inUse[] = {
        {ERROR_FILE_NOT_FOUND, NoSuchPort},    {ERROR_PATH_NOT_FOUND, NoSuchPort},
        {ERROR_SHARING_VIOLATION, Held},       {ERROR_ACCESS_DENIED, LineLost},
        {ERROR_NOT_READY, LineLost},           {ERROR_BAD_COMMAND, LineLost},
        {ERROR_GEN_FAILURE, LineLost},         {ERROR_OPERATION_ABORTED, LineLost},
        {ERROR_DEVICE_NOT_CONNECTED, LineLost}, {ERROR_DEVICE_REMOVED, LineLost},
        {ERROR_SEM_TIMEOUT, TimedOut},         {ERROR_TIMEOUT, TimedOut},
    };
    for (const auto &[code, trouble] : inUse)
        EXPECT_EQ(hintAt(kWrite, code), troubleHint(trouble)) << code;
    // The same code (5) reads differently by moment: held by another at open, but a lost line
    // during a write.
    EXPECT_EQ(hintAt(kOpen, ERROR_ACCESS_DENIED), troubleHint(Held));
    EXPECT_EQ(hintAt(kWrite, ERROR_INVALID_HANDLE), "");

    for (const SystemErrorMeaning &m : systemErrorMeanings()) {
        // deviceGone() sees only the code, not the moment, so entries for opening are left out.
        // For the rest it must agree with the table in both directions: a code marked LineLost in
        // one place only fails here.
        if (m.system == ErrorSystem::Windows && m.moment != Moment::Opening) {
            EXPECT_EQ(deviceGone(m.code), m.trouble == LineLost) << m.code;
        }
    }
}

// Uses real failures instead of made-up codes: opening the missing port gives 2, and writing on
// the closed line gives 21 under Wine.
TEST(WindowsErrorMeaning, WhatWineAnswersForAMissingPortAndALostLineHasItsHint)
{
    TComPort missing;
    missing.setPort("COM77");
    EXPECT_EQ(hintOf([&] { missing.Open(); }), troubleHint(PortTrouble::NoSuchPort));

    FarLine farEnd;
    TComPort port;
    port.setPort(FarLine::PortName());
    port.Open();
    // The hang-up must follow Open(), so that the write is what meets the loss.
    farEnd.HangUp();
    EXPECT_EQ(hintOf([&] { port.WriteStr("u?\r"); }), troubleHint(PortTrouble::LineLost));
}

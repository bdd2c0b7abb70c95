// The table of what system error codes mean for a port: as the README tells it, as the line
// layer acts on it, and looked up by where the code was met.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "serial/com_port_error.h"
#include "serial/line_io.h"
#include "serial/system_error_meaning.h"

namespace {

// Strips spaces only, not tabs; text made of nothing but spaces gives an empty string.
std::string trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::vector<std::string> split(const std::string &text, const std::string &separator)
{
    std::vector<std::string> parts;
    for (std::size_t at = 0;;) {
        const std::size_t next = text.find(separator, at);
        // At the last piece next is npos, and the huge count makes substr take the rest. There is
        // thus at least one part: 5, 31 split at the comma gives 5 and 31, and text without the
        // separator comes back whole.
        parts.push_back(trimmed(text.substr(at, next - at)));
        if (next == std::string::npos)
            return parts;
        at = next + separator.size();
    }
}

// The cells of each row of the README's markdown table under the header line given.
std::vector<std::vector<std::string>> readmeTable(const std::string &header)
{
    std::ifstream readme(README_PATH);
    std::string line;
    while (std::getline(readme, line) && line != header) {
    }
    // If the file ends before the header is met, this reports it and the function goes on to
    // return no rows. ASSERT cannot be used here, because the function returns a value.
    EXPECT_EQ(line, header) << "no table in " << README_PATH;
    std::getline(readme, line);  // |---|---|
    std::vector<std::vector<std::string>> rows;
    while (std::getline(readme, line) && line.starts_with('|'))
        rows.push_back(split(line.substr(1, line.size() - 2), "|"));
    return rows;
}

// One code's meaning, as a failure prints it.
std::string row(ErrorSystem system, int code, Moment moment, const std::string &hint)
{
    // Indexed by the value of Moment, so the order must stay that of its enumerators.
    const char *when[] = {"any", "opening", "in use"};
    return std::string(system == ErrorSystem::Posix ? "errno " : "GetLastError ") + std::to_string(code) + ", " +
           when[static_cast<int>(moment)] + ": " + hint;
}

std::vector<std::string> codeTable()
{
    std::vector<std::string> rows;
    for (const SystemErrorMeaning &m : systemErrorMeanings())
        rows.push_back(row(m.system, m.code, m.moment, troubleHint(m.trouble)));
    // The comparison with the README needs both lists in the same sorted order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

Moment momentNamed(const std::string &when)
{
    if (when == "opening")
        return Moment::Opening;
    if (when == "in use")
        return Moment::InUse;
    // An unknown word fails the test but still yields a row, so the rest of the table is compared
    // as well.
    EXPECT_EQ(when, "any");
    return Moment::Any;
}

// A lookup as each program makes it, from the error as it is carried up.
std::string hintAt(ErrorSystem system, const char *operation, int code)
{
    // The operation reaches portErrorHint only inside the error's text, so a change in that
    // wording can change the hint found.
    const EComPort error(operation, code);
    return portErrorHint(system, error.what(), code);
}

}  // namespace

// Turns both tables into the same kind of text rows and compares them as sorted lists. A README
// row may hold several codes that share a hint, and each becomes a row of its own.
TEST(SystemErrorMeaning, TheReadmesTablesAreTheCodesTable)
{
    std::vector<std::string> readme;
    for (const auto &cells : readmeTable("| code | the system says | what it means | hint |")) {
        ASSERT_EQ(cells.size(), 4u);
        const std::vector<std::string> codes = split(cells[0], ",");
        const std::vector<std::string> says = split(cells[1], ";");
        // Codes and messages are paired by position, so unequal numbers must stop the test before
        // says is indexed.
        ASSERT_EQ(codes.size(), says.size()) << cells[0];
        for (std::size_t i = 0; i < codes.size(); ++i) {
            // The README must quote the C library's own message, so a library that words it
            // differently fails here.
            EXPECT_EQ(says[i], std::strerror(std::stoi(codes[i])));
            readme.push_back(row(ErrorSystem::Posix, std::stoi(codes[i]), Moment::Any, cells[3]));
        }
    }
    for (const auto &cells : readmeTable("| code | name | when | what it means | hint |")) {
        ASSERT_EQ(cells.size(), 5u);
        const std::vector<std::string> codes = split(cells[0], ",");
        // The names themselves are not compared, only that there is one for each code.
        EXPECT_EQ(split(cells[1], ",").size(), codes.size()) << cells[0];
        for (const std::string &code : codes)
            readme.push_back(row(ErrorSystem::Windows, std::stoi(code), momentNamed(cells[2]), cells[4]));
    }
    std::sort(readme.begin(), readme.end());
    const std::vector<std::string> code = codeTable();
    // Sorting puts equal rows side by side, which is what adjacent_find looks for.
    EXPECT_EQ(std::adjacent_find(readme.begin(), readme.end()), readme.end()) << "a code twice in the README";
    EXPECT_EQ(std::adjacent_find(code.begin(), code.end()), code.end()) << "a code twice in the table";
    std::vector<std::string> onlyInReadme, onlyInCode;
    // Taken in both directions, so a failure prints just the rows that one side lacks instead of
    // two whole tables.
    std::set_difference(readme.begin(), readme.end(), code.begin(), code.end(), std::back_inserter(onlyInReadme));
    std::set_difference(code.begin(), code.end(), readme.begin(), readme.end(), std::back_inserter(onlyInCode));
    EXPECT_EQ(onlyInReadme, std::vector<std::string>{});
    EXPECT_EQ(onlyInCode, std::vector<std::string>{});
}

// The port lets go of the device on exactly the codes the table calls a lost line.
TEST(SystemErrorMeaning, TheLineIsLetGoOnTheCodesOfALostLine)
{
    for (const SystemErrorMeaning &m : systemErrorMeanings()) {
        if (m.system == ErrorSystem::Posix) {
            // Equality checks both ways: a lost-line code must let go of the device, and any other
            // code in the table must keep it.
            EXPECT_EQ(deviceGone(m.code), m.trouble == PortTrouble::LineLost) << m.code;
        }
    }
}

TEST(SystemErrorMeaning, TheHintDependsOnWhereTheCodeWasMetWhereTheTableSaysSo)
{
    using namespace com_error_text;
    const std::string held = troubleHint(PortTrouble::Held);
    const std::string lost = troubleHint(PortTrouble::LineLost);
    // Windows code 5 shows the dependence: on opening it means the port is held, on writing or
    // counting that the line is lost. Code 31 means a lost line even on opening, and EIO does so
    // for opening and reading alike. The system matters as well: 13 under Windows must not pick up
    // the errno of the same number.
    const std::tuple<ErrorSystem, const char *, int, std::string> cases[] = {
        {ErrorSystem::Windows, kOpen, 5, held},
        {ErrorSystem::Windows, kWrite, 5, lost},
        {ErrorSystem::Windows, kCount, 5, lost},
        {ErrorSystem::Windows, kOpen, 31, lost},
        {ErrorSystem::Windows, kOpen, 13, ""},  // ERROR_INVALID_DATA, no EACCES here
        {ErrorSystem::Posix, kOpen, EIO, lost},
        {ErrorSystem::Posix, kRead, EIO, lost},
        {ErrorSystem::Posix, kWrite, EBUSY, held},
        {ErrorSystem::Posix, kOpen, 1460, ""},
        {ErrorSystem::Posix, kOpen, EINVAL, ""},
    };
    for (const auto &[system, operation, code, hint] : cases)
        EXPECT_EQ(hintAt(system, operation, code), hint) << operation << " " << code;
}

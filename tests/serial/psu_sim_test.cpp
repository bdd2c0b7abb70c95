/*
 * Runs psu-sim as a child process and talks to it through a real TComPort, checking its normal
 * answers, its logs and the faults it can be told to show. A SimProcess has the name of its serial
 * end as soon as it is constructed, and the port is pointed at that name or at a link to it. Ask
 * returns once an answer is ended, while Collect listens for a fixed time and so suits answers
 * that are missing, late or malformed. Digits may differ between answers, so most are compared by
 * their shape.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "serial/com_port.h"
#include "tests/support/child_process.h"
#include "tests/support/open_descriptors.h"
#include "tests/support/serial_error_text.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// psu-sim running as a child process, with the serial end it printed; its standard error is
// the test's.
class SimProcess : public ChildProcess {
public:
    // The base class is initialised before serialEnd_, so the child is already running when
    // ReadLine waits for its first line.
    explicit SimProcess(std::vector<std::string> args)
        : ChildProcess(Command(std::move(args)), OutputRead()), serialEnd_(ReadLine(5s))
    {
    }

    const std::string &SerialEnd() const { return serialEnd_; }

    // SIGTERM, then the exit status.
    int Stop()
    {
        Signal(SIGTERM);
        return Wait();
    }
    // Hides the base's Wait to fix the limit in one place; Stop goes through it as well.
    int Wait() { return ChildProcess::Wait(10s); }

private:
    // Static, like Command, because both are called for the base's arguments, before any member of
    // this class exists.
    static Setup OutputRead()
    {
        Setup setup;
        setup.stderrFile.clear();
        setup.readOutput = true;
        return setup;
    }
    static std::vector<std::string> Command(std::vector<std::string> args)
    {
        args.insert(args.begin(), PSU_SIM_PATH);
        return args;
    }

    std::string serialEnd_;
};

// Everything that arrives on the port within the given time.
std::string Collect(TComPort &port, std::chrono::milliseconds during)
{
    std::string all, text;
    auto until = Clock::now() + during;
    // Runs for the whole time even when an answer looks complete, so surplus bytes show up too.
    // The count is taken after the sleep, so input that came during the last sleep is still read.
    while (Clock::now() < until) {
        std::this_thread::sleep_for(5ms);
        if (int waiting = port.InputCount(); waiting > 0) {
            // ReadStr replaces what text held, so the pieces are joined in a second string.
            port.ReadStr(text, waiting);
            all += text;
        }
    }
    return all;
}

// One answer, ended by its carriage return.
std::string Ask(TComPort &port, const std::string &query)
{
    port.WriteStr(query);
    std::string all, text;
    auto until = Clock::now() + 2s;
    // The empty test comes first because back() on an empty string is undefined. When the two
    // seconds run out, whatever has arrived is returned, perhaps nothing, and the caller's
    // comparison fails.
    while ((all.empty() || all.back() != '\r') && Clock::now() < until) {
        std::this_thread::sleep_for(2ms);
        if (int waiting = port.InputCount(); waiting > 0) {
            port.ReadStr(text, waiting);
            all += text;
        }
    }
    return all;
}

// The answer with every digit shown as '#': "U12.03_V\r" has the shape "U##.##_V\r".
std::string ShapeOf(std::string text)
{
    for (char &c : text)
        if (c >= '0' && c <= '9')
            c = '#';
    return text;
}

constexpr const char *kVoltageShape = "U##.##_V\r";  // at the default 12 V

// A file that cannot be opened reads as an empty string, so a missing log shows up as a failed
// comparison.
std::string Slurp(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class PsuSimFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("meltrion-psu-" + std::to_string(getpid()) + "-"
                                           + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

} // namespace

TEST(PsuSim, AnswersQueriesNearTheSetPointAndIgnoresTheGreeting)
{
    SimProcess sim({"--voltage", "5", "--load", "10"});
    TComPort port;
    port.setPort(sim.SerialEnd());
    port.Open();

    port.WriteStr("Hello...");
    // The greeting has no carriage return, so its bytes stand directly in front of the next query,
    // which must be answered all the same.
    EXPECT_EQ(Collect(port, 150ms), "");

    std::string voltage = Ask(port, "u?\r");
    ASSERT_EQ(ShapeOf(voltage), "U#.##_V\r");
    // stod stops at the underscore, so only the leading letter has to be cut off.
    EXPECT_NEAR(std::stod(voltage.substr(1)), 5.0, 0.025);
    std::string current = Ask(port, "i?\r");
    ASSERT_EQ(ShapeOf(current), "I#.###_A\r");
    // 5 V across a load of 10 gives 0.5 A. The voltage may be off by 0.5 percent, the current by 1
    // percent.
    EXPECT_NEAR(std::stod(current.substr(1)), 0.5, 0.005);
    EXPECT_EQ(sim.Stop(), 0);
}

TEST_F(PsuSimFiles, LogsTheBytesReceivedAndTheAnswersSent)
{
    SimProcess sim({"--log", (dir / "received").string(), "--answers", (dir / "answers").string()});
    TComPort port;
    port.setPort(sim.SerialEnd());
    port.Open();
    port.WriteStr("Hello...");
    std::string voltage = Ask(port, "u?\r");
    std::string current = Ask(port, "i?\r");
    // The logs are read only after the child has exited, when no write to them can still be
    // pending.
    EXPECT_EQ(sim.Stop(), 0);

    EXPECT_EQ(Slurp(dir / "received"), "Hello...u?\ri?\r");
    // The log spells the carriage return as a backslash and an r and ends the line with a line
    // feed, so the answer's last character is cut off and those three are put in its place.
    auto escaped = [](std::string answer) { return answer.substr(0, answer.size() - 1) + "\\r\n"; };
    EXPECT_EQ(Slurp(dir / "answers"), escaped(voltage) + escaped(current));
}

TEST(PsuSim, SameSeedGivesTheSameAnswers)
{
    std::vector<std::string> runs;
    for (int run = 0; run < 2; ++run) {
        // Each round starts a new process, so both begin from the same seed. The voltage is asked
        // for twice, so that a later answer is compared as well as a first one.
        SimProcess sim({"--seed", "42"});
        TComPort port;
        port.setPort(sim.SerialEnd());
        port.Open();
        runs.push_back(Ask(port, "u?\r") + Ask(port, "i?\r") + Ask(port, "u?\r"));
    }
    EXPECT_EQ(runs[0], runs[1]);
}

TEST(PsuSim, EachMisbehaviourShowsOnTheLine)
{
    struct Case {
        std::vector<std::string> args;
        std::function<void(const std::string &)> check;
    };
    // Each check gets all the bytes that one query brought. In the nan case the length 8 is given
    // because the string would otherwise end at its NUL, after Unan. 1e70 has 71 digits before the
    // point, hence the 71 signs.
    std::vector<Case> cases = {
        {{"--mode", "silent"}, [](const std::string &got) { EXPECT_EQ(got, ""); }},
        {{"--mode", "no-marker"},
         [](const std::string &got) { EXPECT_EQ(ShapeOf(got), "##.##_V\r"); }},
        {{"--mode", "nul"},
         [](const std::string &got) {
             // c_str() ends at the first NUL, so seen is what a reader of C strings would get: of
             // U12, NUL, .03_V it holds U12, and the rest begins one past the NUL.
             std::string seen = got.c_str();
             EXPECT_EQ(ShapeOf(seen), "U##");
             // Without a NUL both sizes are equal and the substr below would start beyond the end
             // and throw, so the check stops here.
             ASSERT_GT(got.size(), seen.size());
             EXPECT_EQ(ShapeOf(got.substr(seen.size() + 1)), ".##_V\r");
         }},
        // A number without a decimal point still gets its NUL, inside the answer.
        {{"--voltage", "nan", "--mode", "nul"},
         [](const std::string &got) { EXPECT_EQ(got, std::string("Unan\0_V\r", 8)); }},
        // Longer than any fixed buffer would hold: the whole number, and the terminator after it.
        {{"--voltage", "1e70"},
         [](const std::string &got) { EXPECT_EQ(ShapeOf(got), "U" + std::string(71, '#') + ".##_V\r"); }},
        {{"--mode", "long"},
         [](const std::string &got) {
             // 8 characters, 191 fillers and the carriage return make 200 bytes.
             EXPECT_EQ(ShapeOf(got), "U##.##_V" + std::string(191, '=') + "\r");
         }},
        {{"--mode", "long", "--length", "4096"}, [](const std::string &got) { EXPECT_EQ(got.size(), 4096u); }},
        {{"--mode", "garbage"},
         [](const std::string &got) {
             EXPECT_GE(got.size(), 16u);
             EXPECT_LE(got.size(), 48u);
             // Read as unsigned char, since a signed char would turn these bytes into negative
             // numbers and fail the comparison.
             for (unsigned char b : got)
                 EXPECT_GE(b, 0x80);
         }},
    };
    for (const Case &c : cases) {
        std::string trace;
        for (const std::string &arg : c.args)
            trace += arg + " ";
        SCOPED_TRACE(trace);
        SimProcess sim(c.args);
        TComPort port;
        port.setPort(sim.SerialEnd());
        port.Open();
        // Twice: a misbehaviour must not end the simulator.
        for (int query = 0; query < 2; ++query) {
            port.WriteStr("u?\r");
            // Each query has its own 400 ms; bytes that came later would be counted with the next
            // query and fail its check.
            c.check(Collect(port, 400ms));
        }
    }
}

TEST(PsuSim, LateAnswerComesAfterTheHundredMillisecondWait)
{
    SimProcess sim({"--mode", "late"});
    TComPort port;
    port.setPort(sim.SerialEnd());
    port.Open();
    port.WriteStr("u?\r");
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(port.InputCount(), 0);
    // The window opens after the 100 ms in which nothing may arrive, and is long enough for the
    // whole answer to be checked too.
    EXPECT_EQ(ShapeOf(Collect(port, 1000ms)), kVoltageShape);
}

TEST(PsuSim, SplitAnswerArrivesInFourPieces)
{
    SimProcess sim({"--mode", "split"});
    TComPort port;
    port.setPort(sim.SerialEnd());
    port.Open();
    // A loaded machine may see pieces run together now and then; one query in a few shows a
    // part. Four writes of the 9-byte answer end after 2, 4 and 6 bytes (three writes would
    // end after 3 and 6), so a count in between is only ever one of those.
    const std::set<int> pieceEnds = {2, 4, 6};
    bool sawPart = false;
    for (int attempt = 0; attempt < 5 && !sawPart; ++attempt) {
        port.WriteStr("u?\r");
        std::set<int> counts;
        auto until = Clock::now() + 300ms;
        while (Clock::now() < until) {
            // Nothing is read during the 300 ms, so the bytes pile up and the set gathers the
            // totals met on the way, such as 0, 2, 4, 6 and 9.
            counts.insert(port.InputCount());
            std::this_thread::sleep_for(1ms);
        }
        std::string answer;
        port.ReadStr(answer, port.InputCount());
        EXPECT_EQ(ShapeOf(answer), kVoltageShape);
        for (int count : counts) {
            // 0 and the full length are seen with an unsplit answer too, so only the counts
            // between them prove anything.
            if (count > 0 && count < static_cast<int>(answer.size())) {
                sawPart = true;
                EXPECT_TRUE(pieceEnds.count(count)) << count << " bytes of " << answer.size();
            }
        }
    }
    EXPECT_TRUE(sawPart);
}

TEST(PsuSim, HangsUpAfterTheGivenNumberOfQueries)
{
    SimProcess sim({"--hangup-after", "1"});
    TComPort port;
    port.setPort(sim.SerialEnd());
    port.Open();
    EXPECT_EQ(ShapeOf(Ask(port, "u?\r")), kVoltageShape);

    port.WriteStr("i?\r");
    // The simulator ends by itself with status 0. Waiting for that makes sure its end of the line
    // is closed before the port looks at it.
    EXPECT_EQ(sim.Wait(), 0);
    EXPECT_EQ(MessageOf([&] { port.InputCount(); }), "ClearCommError function failed (win error code: 5)");
    EXPECT_TRUE(port.isLineLost());
}

TEST(PsuSim, ServesAClientThatClosesAndOpensAgain)
{
    SimProcess sim({});
    TComPort port;
    port.setPort(sim.SerialEnd());
    // One simulator serves all three rounds: a client that closes must neither end it nor keep it
    // from answering the next one.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        port.Open();
        EXPECT_EQ(ShapeOf(Ask(port, "i?\r")), "I#.###_A\r");
        port.Close();
    }
}

TEST_F(PsuSimFiles, PortComesBackUnderTheLinkNameOfARestartedSupply)
{
    std::string link = (dir / "supply").string();
    TComPort port;
    port.setPort(link);
    // Counted before the first simulator exists and compared after it is destroyed, so its own
    // pipe does not show in the difference.
    int before = OpenDescriptorCount();
    {
        SimProcess first({"--link", link});
        port.Open();
        EXPECT_FALSE(Ask(port, "u?\r").empty());
        EXPECT_EQ(first.Stop(), 0);
    }
    // symlink_status looks at the link itself. Following it would report a leftover link to a
    // vanished terminal as absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_EQ(MessageOf([&] { port.WriteStr("u?\r"); }), "WriteFile function failed (win error code: 5)");
    EXPECT_TRUE(port.isLineLost());
    // The failed write has already given up the descriptor, before Close is called.
    EXPECT_EQ(OpenDescriptorCount(), before);

    SimProcess second({"--link", link});
    // The port keeps the link's name, so after Close the next Open follows the new link to the
    // second simulator's terminal.
    port.Close();
    port.Open();
    EXPECT_EQ(ShapeOf(Ask(port, "u?\r")), kVoltageShape);
}

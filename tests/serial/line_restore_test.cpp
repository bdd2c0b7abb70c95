// The port gives the device back as it found it: the pseudo-terminal keeps its termios, so
// what the next program would find is read from the far side after each way of letting go.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "serial/com_port.h"
#include "tests/support/pty_pair.h"
#include "tests/serial/termios_probe.h"

namespace {

struct Release {
    const char *name;
    std::function<void(std::unique_ptr<TComPort> &port, PtyPair &elsewhere)> run;
};

} // namespace

TEST(ComPortRelease, EveryWayOfLettingGoRestoresTheSettingsFoundAtOpen)
{
    const std::vector<Release> releases = {
        {"Close", [](std::unique_ptr<TComPort> &port, PtyPair &) { port->Close(); }},
        {"SetPort to another port", [](std::unique_ptr<TComPort> &port, PtyPair &elsewhere) {
             port->setPort(elsewhere.SlavePath());
             EXPECT_TRUE(port->Connected());
         }},
        {"destructor", [](std::unique_ptr<TComPort> &port, PtyPair &) { port.reset(); }},
    };
    for (const Release &release : releases) {
        SCOPED_TRACE(release.name);
        PtyPair pty, elsewhere;
        const termios found = LeaveConsoleLikeSettings(pty.Master());

        auto port = std::make_unique<TComPort>();
        port->setPort(pty.SlavePath());
        port->Open();
        ASSERT_EQ(SpeedOf(pty.Master()), B2400);

        release.run(port, elsewhere);
        ExpectSameSettings(SettingsOf(pty.Master()), found);
    }
}

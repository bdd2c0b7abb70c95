// A window that holds a serial port under the program's exit handling, for the endings that
// the real window cannot be driven into where no input reaches it (a headless Wayland
// compositor) or that it must never take (a crash): it opens the port given, says "open" on
// standard output and waits. A line "overflow" on standard input runs away in recursion from
// the event loop until the main thread's stack is gone, as a runaway handler would.
// With --no-free-descriptors the exit handling is installed while the process has no
// descriptor left to give, as at its limit of open files.
#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "app/exit_handling.h"
#include "serial/com_port.h"

namespace {

volatile int deepest = INT_MAX;

// Each frame keeps a buffer the compiler cannot drop, so that the calls stay calls.
[[gnu::noinline]] int recurse(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth == deepest)
        return frame[0];
    return recurse(depth + 1) + frame[0];
}

// Lowers the limit to a little above the lowest free descriptor and takes every descriptor
// left below it; returns them.
std::vector<int> takeEveryDescriptor(const rlimit &usual)
{
    std::vector<int> taken{open("/dev/null", O_RDONLY | O_CLOEXEC)};
    rlimit limit = usual;
    limit.rlim_cur = static_cast<rlim_t>(taken.front()) + 8;
    setrlimit(RLIMIT_NOFILE, &limit);
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        taken.push_back(fd);
    return taken;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const bool noFreeDescriptors = argc == 3 && std::strcmp(argv[1], "--no-free-descriptors") == 0;
    if (argc != 2 && !noFreeDescriptors) {
        std::fputs("usage: exit-probe [--no-free-descriptors] PORT\n", stderr);
        return 2;
    }
    TComPort port;
    port.setPort(argv[argc - 1]);
    port.Open();
    QWidget window;
    rlimit usual{};
    getrlimit(RLIMIT_NOFILE, &usual);
    const std::vector<int> taken = noFreeDescriptors ? takeEveryDescriptor(usual) : std::vector<int>();
    installExitHandling(window);
    for (const int fd : taken)
        close(fd);
    setrlimit(RLIMIT_NOFILE, &usual);

    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&commands] {
        char text[64];
        const ssize_t size = read(STDIN_FILENO, text, sizeof text);
        if (size <= 0)
            commands.setEnabled(false);
        else if (std::string_view(text, static_cast<std::size_t>(size)).starts_with("overflow"))
            recurse(0);
    });
    window.show();
    std::puts("open");
    std::fflush(stdout);
    return application.exec();
}

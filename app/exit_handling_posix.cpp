#include "app/exit_handling.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QString>
#include <QWidget>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "serial/crash_restore.h"
#include "serial/held_lines.h"

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Qt's Wayland client says this as its last words before _exit(2): the only code of ours that
// still runs is the message handler.
constexpr const char *kWaylandLastWords = "The Wayland connection ";

int stopPipe[2] = {-1, -1};
QtMessageHandler toolkitHandler = nullptr;

void onStopSignal(int signal)
{
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    // A full pipe already holds a stop request.
    [[maybe_unused]] const ssize_t written = write(stopPipe[1], &byte, 1);
    errno = saved;
}

void onToolkitMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg || message.startsWith(QLatin1String(kWaylandLastWords)))
        restoreHeldLines();
    toolkitHandler(type, context, message);
}

void installStopHandler(int signal)
{
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

} // namespace

void installExitHandling(QWidget &window)
{
    toolkitHandler = qInstallMessageHandler(onToolkitMessage);
    std::atexit(restoreHeldLines);
    installCrashRestore();

    if (pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        // Without the pipe the window cannot hear them; they still end the program, as they
        // would by default, once the line has been given back.
        std::fprintf(stderr, "Meltrion: SIGTERM, SIGHUP and SIGINT cannot close the window (pipe2: %s): "
                             "they end the program at once instead\n", std::strerror(errno));
        for (const int signal : kStopSignals)
            restoreHeldLinesOn(signal);
        return;
    }
    auto *notifier = new QSocketNotifier(stopPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char bytes[16];
        while (read(stopPipe[0], bytes, sizeof bytes) > 0) {
        }
        // The close box's way; exit() then also leaves an error box's loop, and a close that
        // failed still ends with the window, whose port gives the line back as it goes.
        window.close();
        QCoreApplication::exit(0);
    });
    for (const int signal : kStopSignals)
        installStopHandler(signal);
}

// A window that holds a serial port under the program's exit handling, for the endings that
// the real window cannot be driven into where no input reaches it (a headless Wayland
// compositor) or that it must never take (a crash): it opens the port given, says "open" on
// standard output and waits.
#include <QApplication>
#include <QWidget>
#include <cstdio>

#include "app/exit_handling.h"
#include "serial/com_port.h"

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: exit-probe PORT\n", stderr);
        return 2;
    }
    TComPort port;
    port.setPort(argv[1]);
    port.Open();
    QWidget window;
    installExitHandling(window);
    window.show();
    std::puts("open");
    std::fflush(stdout);
    return application.exec();
}

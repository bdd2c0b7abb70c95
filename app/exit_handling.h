#pragma once

class QWidget;

// However the program ends, the port gets its settings back. SIGTERM, SIGHUP and SIGINT close
// the window as its close box does and end the program with status 0; where the pipe that
// brings them to the window cannot be had, standard error says so and they end the program by
// their default action, the held lines given back first. Where the toolkit ends the process
// itself (exit(3) on a lost X display, _exit(2) on a broken Wayland connection, qFatal's
// abort(3)) and on a crash (serial/crash_restore.h, a stack overflow of the main thread
// included), the held lines are given their settings back first.
// On Windows, which has no such signals for a window program, the close box is the way out;
// at the end of the session (WM_ENDSESSION), on qFatal and on a crash (an unhandled exception)
// the held lines get their settings back before Windows ends the process.
// Installed once, for the program's main window.
void installExitHandling(QWidget &window);

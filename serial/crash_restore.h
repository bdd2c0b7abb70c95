#pragma once

// A crash gives the held lines their settings back (restoreHeldLines) before the process ends
// as it would have: SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT, each then raised again with its
// default action, core dump included. POSIX only: Windows has its unhandled-exception filter.
//
// The handlers run on an alternate signal stack, so that a stack overflow, whose SIGSEGV comes
// with no stack left to run a handler on, reaches them too. The alternate stack is the calling
// thread's alone (each thread has its own or none): call this once, from the main thread, where
// the deep recursion of event handling and drawing runs. A thread started later that overflows
// its own stack ends the process without the lines given back.
void installCrashRestore();

// The same for one more signal whose default action ends the process: the held lines get their
// settings back, then the signal ends the process by its default action.
void restoreHeldLinesOn(int signal);

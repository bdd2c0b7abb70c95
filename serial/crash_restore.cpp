#include "serial/crash_restore.h"

#include <csignal>

#include "serial/held_lines.h"

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Well above what restoreHeldLines needs (its copies of the slots and tcsetattr), and above
// what a sanitizer's runtime takes in a handler of its own.
alignas(16) char alternateStack[64 * 1024];

// SA_RESETHAND has put the default action back, and the signal is blocked while this runs:
// raised again, it ends the process as it would have once this handler returns.
void onSignal(int signal)
{
    restoreHeldLines();
    raise(signal);
}

} // namespace

void restoreHeldLinesOn(int signal)
{
    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

void installCrashRestore()
{
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
    for (const int signal : kCrashSignals)
        restoreHeldLinesOn(signal);
}

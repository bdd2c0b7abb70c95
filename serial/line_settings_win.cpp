#include "serial/line_settings.h"

#include "serial/com_port_error.h"

namespace {

using namespace com_error_text;

constexpr DWORD kQueueSize = 1024;

void makeSupplySettings(DCB &state)
{
    state.BaudRate = CBR_2400;
    state.ByteSize = 8;
    state.Parity = NOPARITY;
    state.StopBits = ONESTOPBIT;
    state.fBinary = TRUE;
    state.fParity = FALSE;
    state.fOutxCtsFlow = FALSE;
    state.fOutxDsrFlow = FALSE;
    state.fDtrControl = DTR_CONTROL_DISABLE;
    state.fDsrSensitivity = FALSE;
    state.fOutX = FALSE;
    state.fInX = FALSE;
    state.fErrorChar = FALSE;
    // NUL bytes are data.
    state.fNull = FALSE;
    state.fRtsControl = RTS_CONTROL_DISABLE;
    // A line error must not stop every later transfer until it is cleared.
    state.fAbortOnError = FALSE;
}

// Reads never wait between bytes (the interval timeout all ones) and at most 10 ms per byte
// asked plus 10 ms in all; writes take at most 100 ms per byte plus 1000 ms.
constexpr COMMTIMEOUTS kSupplyTimeouts{MAXDWORD, 10, 10, 100, 1000};

[[noreturn]] void fail(const char *text, DWORD code)
{
    throw EComPort(text, static_cast<int>(code));
}

} // namespace

LineSettings applyLineSettings(NativeLine line)
{
    LineSettings before{};
    before.state.DCBlength = sizeof before.state;
    if (!SetupComm(line, kQueueSize, kQueueSize))
        fail(kQueues, GetLastError());

    if (!GetCommState(line, &before.state))
        fail(kLineSettings, GetLastError());
    DCB state = before.state;
    makeSupplySettings(state);
    if (!SetCommState(line, &state))
        fail(kLineSettings, GetLastError());

    COMMTIMEOUTS timeouts = kSupplyTimeouts;
    if (!GetCommTimeouts(line, &before.timeouts) || !SetCommTimeouts(line, &timeouts)) {
        // Taken before anything else can change it.
        DWORD code = GetLastError();
        SetCommState(line, &before.state);
        fail(kTimeouts, code);
    }
    return before;
}

void restoreLineSettings(NativeLine line, const LineSettings &before) noexcept
{
    DCB state = before.state;
    COMMTIMEOUTS timeouts = before.timeouts;
    SetCommState(line, &state);
    SetCommTimeouts(line, &timeouts);
}

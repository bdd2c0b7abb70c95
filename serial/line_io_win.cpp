#include "serial/line_io.h"

namespace {

int lastError()
{
    return static_cast<int>(GetLastError());
}

} // namespace

int writeLine(NativeLine line, const std::string &text)
{
    DWORD written = 0;
    if (!WriteFile(line, text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
        return lastError();
    // The write timeout ends a write as a success with fewer bytes written.
    if (written != text.size())
        return ERROR_TIMEOUT;
    // Handed over is not sent: the answer wait that follows a query starts once it is out.
    // This is the system's documented way to have the output queue transmitted.
    return FlushFileBuffers(line) ? 0 : lastError();
}

int countWaiting(NativeLine line, int &waiting)
{
    waiting = 0;
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(line, &errors, &status))
        return lastError();
    waiting = static_cast<int>(status.cbInQue);
    return 0;
}

int readLine(NativeLine line, char *data, int count, int &got)
{
    // A read that times out is a success with fewer bytes, none included: an empty queue.
    DWORD read = 0;
    BOOL done = ReadFile(line, data, static_cast<DWORD>(count), &read, nullptr);
    got = static_cast<int>(read);
    return done ? 0 : lastError();
}

int purgeLine(NativeLine line)
{
    return PurgeComm(line, PURGE_RXABORT | PURGE_TXABORT | PURGE_RXCLEAR | PURGE_TXCLEAR) ? 0 : lastError();
}

int readModemStatus(NativeLine line)
{
    DWORD lines = 0;
    if (GetCommModemStatus(line, &lines))
        return 0;
    const int code = lastError();
    // A driver without modem lines (a virtual port's, or Wine's on a pseudo-terminal, which
    // answers not supported) has nothing to read: as on POSIX, that is not a failure.
    return code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION ? 0 : code;
}


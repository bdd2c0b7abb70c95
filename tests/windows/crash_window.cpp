// Crashes the process that owns the top-level window titled "Meltrion", as a fault of its own
// would: a thread of that process starts at address 0, an access violation that nothing in
// the thread handles. Exit status 1 when there is no such window or no thread could be made.
#include <windows.h>

int main()
{
    const HWND window = FindWindowW(nullptr, L"Meltrion");
    DWORD processId = 0;
    if (!window || !GetWindowThreadProcessId(window, &processId))
        return 1;
    const HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, processId);
    if (!process)
        return 1;
    const HANDLE thread = CreateRemoteThread(process, nullptr, 0, nullptr, nullptr, 0, nullptr);
    if (!thread)
        return 1;
    CloseHandle(thread);
    CloseHandle(process);
    return 0;
}

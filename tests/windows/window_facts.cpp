// Prints what Windows itself says of the top-level window titled "Meltrion", as shell
// assignments for the tests: its frame's place and size, its inside's, and which parts of a
// frame its styles ask for. Exit status 1 when there is no such window.
#include <cstdio>
#include <windows.h>

int main()
{
    const HWND window = FindWindowW(nullptr, L"Meltrion");
    if (!window)
        return 1;
    RECT frame{}, inside{};
    GetWindowRect(window, &frame);
    GetClientRect(window, &inside);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    const LONG_PTR extended = GetWindowLongPtrW(window, GWL_EXSTYLE);
    WINDOWPLACEMENT placement{sizeof placement};
    GetWindowPlacement(window, &placement);
    std::printf("FRAME_X=%ld FRAME_Y=%ld FRAME_W=%ld FRAME_H=%ld\n", frame.left, frame.top,
                frame.right - frame.left, frame.bottom - frame.top);
    std::printf("INSIDE_X=%ld INSIDE_Y=%ld INSIDE_W=%ld INSIDE_H=%ld\n", origin.x, origin.y, inside.right,
                inside.bottom);
    std::printf("CAPTION=%d SYSMENU=%d SIZING_BORDER=%d MINIMIZE_BOX=%d MAXIMIZE_BOX=%d DIALOG_FRAME=%d\n",
                (style & WS_CAPTION) == WS_CAPTION, (style & WS_SYSMENU) != 0, (style & WS_THICKFRAME) != 0,
                (style & WS_MINIMIZEBOX) != 0, (style & WS_MAXIMIZEBOX) != 0,
                (extended & WS_EX_DLGMODALFRAME) != 0);
    std::printf("MINIMIZED=%d\n", placement.showCmd == SW_SHOWMINIMIZED || IsIconic(window));
    // The sizing border that Windows 10 draws invisibly around a window; Qt places a frame so
    // that what is visible of it stands where the program asked.
    std::printf("INVISIBLE_BORDER=%d\n", GetSystemMetrics(SM_CXSIZEFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER));
    return 0;
}

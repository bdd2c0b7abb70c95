#include "app/fixed_frame.h"

#include <QWidget>
#include <windows.h>

void giveDialogBorder(QWidget &window)
{
    // The taskbar minimises and restores a window through its minimise box alone: a window
    // without one stays put when its taskbar button is clicked. So the box is there, with the
    // maximise box that Windows then draws beside it greyed out.
    window.setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint);
    window.setFixedSize(window.size());
    new FixedFrame(window);
}

void FixedFrame::askForAFixedFrame()
{
    // Qt gives a top-level window a sizing border whenever it may be resized at all; the
    // window's own style is the final word, so the dialog frame is set there.
    const auto handle = reinterpret_cast<HWND>(window_.winId());
    const LONG_PTR style = GetWindowLongPtrW(handle, GWL_STYLE);
    const LONG_PTR wanted = (style & ~LONG_PTR(WS_THICKFRAME | WS_MAXIMIZEBOX)) | WS_MINIMIZEBOX;
    const LONG_PTR extended = GetWindowLongPtrW(handle, GWL_EXSTYLE);
    if (style == wanted && (extended & WS_EX_DLGMODALFRAME))
        return;
    SetWindowLongPtrW(handle, GWL_STYLE, wanted);
    SetWindowLongPtrW(handle, GWL_EXSTYLE, extended | WS_EX_DLGMODALFRAME);
    SetWindowPos(handle, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

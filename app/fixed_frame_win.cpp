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
    // The flags above give the caption, the boxes and a border without sizing; the dialog
    // border itself (the double edge of a fixed dialog, without the caption's icon) is an
    // extended style that Qt has no flag for.
    const auto handle = reinterpret_cast<HWND>(window_.winId());
    const LONG_PTR extended = GetWindowLongPtrW(handle, GWL_EXSTYLE);
    if (extended & WS_EX_DLGMODALFRAME)
        return;
    SetWindowLongPtrW(handle, GWL_EXSTYLE, extended | WS_EX_DLGMODALFRAME);
    SetWindowPos(handle, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

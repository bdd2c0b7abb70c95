#include "app/fixed_frame.h"

#include "app/wayland_size_limits.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

// The Motif hints, which X window managers read to know what a frame may offer. Qt asks for a
// resizable frame whatever the size limits, and size limits alone do not stop a window manager
// from offering "Resize" and "Maximize" in its menu and on its keys.
constexpr std::uint32_t kHintFunctions = 1u << 0;
constexpr std::uint32_t kHintDecorations = 1u << 1;
constexpr std::uint32_t kFunctionMove = 1u << 2;
// Minimising stays a function of the frame, though it has no button for it: the taskbar
// button hides and shows the window through it.
constexpr std::uint32_t kFunctionMinimize = 1u << 3;
constexpr std::uint32_t kFunctionClose = 1u << 5;
constexpr std::uint32_t kDecorationBorder = 1u << 1;
constexpr std::uint32_t kDecorationTitle = 1u << 3;
constexpr std::uint32_t kDecorationMenu = 1u << 4;

// The property _MOTIF_WM_HINTS as window managers read it: five 32-bit fields.
struct MotifWmHints {
    std::uint32_t flags;        // which of the next fields count (kHint...)
    std::uint32_t functions;    // what the frame lets the operator do (kFunction...)
    std::uint32_t decorations;  // what the frame shows (kDecoration...)
    std::uint32_t inputMode;    // not asked for: flags does not name it
    std::uint32_t status;       // 0, as clients send it
};
constexpr std::uint32_t kMotifWmHintsFields = sizeof(MotifWmHints) / sizeof(std::uint32_t);
static_assert(kMotifWmHintsFields == 5);

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

} // namespace

void giveDialogBorder(QWidget &window)
{
    // Qt's side of what the Motif hints ask of an X window manager: a title with a close box,
    // and neither a minimise nor a maximise box.
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    window.setFixedSize(window.size());
    new FixedFrame(window);
}

void FixedFrame::askForAFixedFrame()
{
    if (watched_) {
        // On Wayland the limits are the compositor's alone, told on the native window.
        tellCompositorSizeLimits(*watched_, size_, size_);
        return;
    }
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;  // no X server, so no window manager to ask
    const xcb_atom_t hints = internAtom(connection, "_MOTIF_WM_HINTS");
    if (hints == XCB_ATOM_NONE)
        return;
    const MotifWmHints value{kHintFunctions | kHintDecorations,
                             kFunctionMove | kFunctionMinimize | kFunctionClose,
                             kDecorationBorder | kDecorationTitle | kDecorationMenu, 0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window_.winId()),
                        hints, hints, 32, kMotifWmHintsFields, &value);
    xcb_flush(connection);
}

#include "app/wayland_size_limits.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>
#include <cstdint>
#include <wayland-client-core.h>

namespace {

// The requests' numbers in the xdg_toplevel interface of the stable xdg-shell protocol.
constexpr std::uint32_t kSetMaxSize = 7;
constexpr std::uint32_t kSetMinSize = 8;

} // namespace

void tellCompositorSizeLimits(QWindow &window, QSize minimum, QSize maximum)
{
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        return;
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    auto *toplevel = native ? static_cast<wl_proxy *>(native->nativeResourceForWindow("xdg_toplevel", &window)) : nullptr;
    if (!toplevel)
        return;
    // In the window's own pixels, as Qt gives them.
    const std::uint32_t version = wl_proxy_get_version(toplevel);
    wl_proxy_marshal_flags(toplevel, kSetMinSize, nullptr, version, 0, minimum.width(), minimum.height());
    wl_proxy_marshal_flags(toplevel, kSetMaxSize, nullptr, version, 0, maximum.width(), maximum.height());
}

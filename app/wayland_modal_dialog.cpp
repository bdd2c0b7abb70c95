#include "app/wayland_modal_dialog.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <wayland-client.h>

namespace {

// The parts of the gtk_shell1 and gtk_surface1 interfaces this file uses, as that protocol
// defines them: every request up to the last one sent, and every event of the version bound,
// which libwayland needs to read what the compositor sends.
extern const wl_interface kGtkSurface;

const wl_interface *kNoTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
const wl_interface *kGetGtkSurfaceTypes[] = {&kGtkSurface, &wl_surface_interface};

const wl_message kGtkShellRequests[] = {{"get_gtk_surface", "no", kGetGtkSurfaceTypes}};
const wl_message kGtkShellEvents[] = {{"capabilities", "u", kNoTypes}};
const wl_interface kGtkShell = {"gtk_shell1", 4, 1, kGtkShellRequests, 1, kGtkShellEvents};

const wl_message kGtkSurfaceRequests[] = {
    {"set_dbus_properties", "?s?s?s?s?s?s", kNoTypes},
    {"set_modal", "", kNoTypes},
    {"unset_modal", "", kNoTypes},
    {"present", "3u", kNoTypes},
    {"request_focus", "3?s", kNoTypes},
    {"release", "4", kNoTypes},
};
const wl_message kGtkSurfaceEvents[] = {{"configure", "a", kNoTypes}, {"configure_edges", "2a", kNoTypes}};
const wl_interface kGtkSurface = {"gtk_surface1", 4, 6, kGtkSurfaceRequests, 2, kGtkSurfaceEvents};

constexpr std::uint32_t kGetGtkSurface = 0;
constexpr std::uint32_t kSetModal = 1;
constexpr std::uint32_t kRelease = 5;
constexpr std::uint32_t kReleaseSince = 4;

// The compositor's gtk_shell1, bound once on a queue of our own so that Qt's dispatching does
// not run our listener, then handed to Qt's queue; null where the compositor has none.
wl_proxy *gtkShell(wl_display *display)
{
    static wl_proxy *shell = [display]() -> wl_proxy * {
        wl_event_queue *queue = wl_display_create_queue(display);
        auto *wrapped = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapped), queue);
        wl_registry *registry = wl_display_get_registry(wrapped);
        struct Offer {
            std::uint32_t name = 0;
            std::uint32_t version = 0;
        } offer;
        static const wl_registry_listener listener = {
            [](void *data, wl_registry *, std::uint32_t name, const char *interface, std::uint32_t version) {
                if (std::strcmp(interface, kGtkShell.name) == 0)
                    *static_cast<Offer *>(data) = {name, version};
            },
            [](void *, wl_registry *, std::uint32_t) {},
        };
        wl_registry_add_listener(registry, &listener, &offer);
        wl_proxy *bound = nullptr;
        if (wl_display_roundtrip_queue(display, queue) >= 0 && offer.name != 0) {
            bound = static_cast<wl_proxy *>(
                wl_registry_bind(registry, offer.name, &kGtkShell, std::min<std::uint32_t>(offer.version, kGtkShell.version)));
            // Its first event is read here, before the proxy moves to Qt's queue, where
            // events without a listener are dropped.
            wl_display_roundtrip_queue(display, queue);
            wl_proxy_set_queue(bound, nullptr);
        }
        wl_registry_destroy(registry);
        wl_proxy_wrapper_destroy(wrapped);
        wl_event_queue_destroy(queue);
        return bound;
    }();
    return shell;
}

// The compositor's gtk_surface1 of a window while it is shown. Qt destroys the window's
// wl_surface when it hides it, and makes a new one when it shows it again, which is to be told
// anew: this is released as the window starts to hide, before its wl_surface goes.
class GtkSurface : public QObject {
public:
    GtkSurface(QWindow &window, wl_proxy *gtkSurface) : QObject(&window), gtkSurface_(gtkSurface)
    {
        connect(&window, &QWindow::visibleChanged, this, [this](bool visible) {
            if (!visible) {
                release();
                setParent(nullptr);  // not the surface of the window's next showing
                deleteLater();
            }
        });
    }
    ~GtkSurface() override { release(); }

private:
    void release()
    {
        if (!gtkSurface_)
            return;
        if (wl_proxy_get_version(gtkSurface_) >= kReleaseSince)
            wl_proxy_marshal_flags(gtkSurface_, kRelease, nullptr, wl_proxy_get_version(gtkSurface_), WL_MARSHAL_FLAG_DESTROY);
        else
            wl_proxy_destroy(gtkSurface_);
        gtkSurface_ = nullptr;
    }

    wl_proxy *gtkSurface_;
};

} // namespace

void tellCompositorItIsAModalDialog(QWindow &dialog)
{
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        return;
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    auto *display = native ? static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display")) : nullptr;
    auto *surface = display ? static_cast<wl_proxy *>(native->nativeResourceForWindow("surface", &dialog)) : nullptr;
    wl_proxy *shell = surface ? gtkShell(display) : nullptr;
    if (!shell)
        return;
    // A compositor ends the client that asks twice for the same surface.
    if (dialog.findChild<GtkSurface *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    auto *gtkSurface = wl_proxy_marshal_flags(shell, kGetGtkSurface, &kGtkSurface, wl_proxy_get_version(shell), 0,
                                              nullptr, surface);
    if (!gtkSurface)
        return;
    new GtkSurface(dialog, gtkSurface);
    wl_proxy_marshal_flags(gtkSurface, kSetModal, nullptr, wl_proxy_get_version(gtkSurface), 0);
}

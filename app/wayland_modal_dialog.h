#pragma once

class QWindow;

// Tells a Wayland compositor that `dialog` is a modal dialog of its transient parent, where the
// compositor offers a way to say so (gtk_shell1: mutter then centres it over the parent). The
// toplevel surface must exist and have shown nothing yet: compositors place a window when its
// first frame comes. Does nothing elsewhere, and once only each time the window is shown.
void tellCompositorItIsAModalDialog(QWindow &dialog);

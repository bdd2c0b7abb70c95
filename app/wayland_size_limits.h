#pragma once

#include <QSize>

class QWindow;

// Tells a Wayland compositor the size limits of a window's toplevel surface directly, apart
// from the limits Qt keeps for the window: Qt clamps every size the compositor gives to its
// own limits, even the size of a maximised state, which the client has to take. Does nothing
// where the window has no toplevel surface (not shown, or not on Wayland).
void tellCompositorSizeLimits(QWindow &window, QSize minimum, QSize maximum);

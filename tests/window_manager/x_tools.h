#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

// What the test asks of the X server and its window manager from outside, as another client
// would. Each call runs the tool to its end while the window's event loop keeps running.

// Runs an X tool; false when it could not run or failed.
bool RunXTool(const QString &program, const QStringList &arguments, QString *output = nullptr);

// The atoms of a property of the window's X window, by name ("_NET_WM_STATE").
QStringList WindowAtoms(const QWidget &window, const char *property);

// The window's size as the X server has it.
QSize XWindowSize(const QWidget &window);

// The window's frame on the screen as the window manager has drawn it (its inside and the
// _NET_FRAME_EXTENTS around it), whatever Qt has heard of it so far.
QRect XFrameGeometry(const QWidget &window);

// Real input through the X server: keys to the focused window, the pointer and the wheel.
bool PressKeys(const QString &keys);
bool MovePointerTo(const QPoint &global);
bool TurnWheel(const QPoint &global, int notches);  // positive: away from the operator

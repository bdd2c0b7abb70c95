#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>

class QWidget;

// Where a frame of the given size goes when it should stand at `wanted`: there if it fits in
// `area`, otherwise moved just enough to fit (to the area's top left when it is too big).
QPoint fittedPlace(QPoint wanted, QSize frame, const QRect &area);

// Places a window's frame at `wanted` on showing it, moved just enough to lie within its
// screen's available area; once more whenever the window manager frames it anew and its
// frame's size changes. On Wayland, where the compositor alone places windows, a modal window
// is made known to it as a modal dialog of its parent.
class ScreenFit : public QObject {
    Q_OBJECT
public:
    // Installs itself on `window`, which owns it.
    ScreenFit(QWidget &window, QPoint wanted);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What the window system tells of the frame beyond Qt's events (X: XWindowFrameWatch), or
    // what it is told of the window (Wayland: WaylandDialogWatch).
    friend class XWindowFrameWatch;
    void followTheWindowManager();
    void fit();
    QSize frameSize() const;

    QWidget &window_;
    const QPoint wanted_;
    bool shown_ = false;
    bool mapped_ = false;
    QSize fittedFrame_;  // the frame's size at the last fit
};

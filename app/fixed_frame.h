#pragma once

#include <QObject>
#include <QPoint>
#include <QSize>
#include <optional>

class QTimer;
class QWidget;

// Keeps a window at the size its form gives it, against the window manager as well: the frame
// it asks for can be moved and closed but not resized, maximised or made full screen, and a
// maximised or full-screen state that a window manager imposes anyway is undone at once, in
// the place the window had. It can still be minimised, from the taskbar.
class FixedFrame : public QObject {
    Q_OBJECT
public:
    // Installs itself on `window`, which owns it.
    explicit FixedFrame(QWidget &window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void askForAFixedFrame();
    void yieldToAWaylandMaximise();
    bool yieldingToWayland() const;
    void goBackToItsPlace();

    QWidget &window_;
    QSize size_;  // the window's size when it was first shown
    bool restoring_ = false;  // moving back to normalPlace_ after a refused state
    QTimer *leaveMaximised_ = nullptr;  // on Wayland: runs from a maximise to the return
    bool granted_ = false;              // the compositor's maximised size has come
    // Where its frame last was, framed, at its own size and in no size-changing state. The
    // frame's place goes back as a frame's place (the window's gravity is the north-west of
    // its frame), so that it stands the same whatever the frame's size meanwhile.
    std::optional<QPoint> normalPlace_;
};

// A dialog border for `window` at its present size: a title with a close box and no minimise
// or maximise box, the size held by a FixedFrame.
void giveDialogBorder(QWidget &window);

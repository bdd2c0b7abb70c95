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
    std::optional<QPoint> normalPlace_;  // where its inside last was, framed, at its own size
};

// A dialog border for `window` at its present size, the size held by a FixedFrame: a title
// with a close box and no minimise or maximise box on X; on Windows, whose taskbar can
// minimise only a window with a minimise box, with that box and a greyed maximise box.
void giveDialogBorder(QWidget &window);

#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <optional>

class QWidget;
class QWindow;

// Keeps a window at the size its form gives it, against the window manager as well: the frame
// it asks for can be moved and closed but not resized, maximised or made full screen, and a
// maximised or full-screen state that a window manager or compositor imposes anyway is undone
// at once, in the place the window had. It can still be minimised, from the taskbar.
class FixedFrame : public QObject {
    Q_OBJECT
public:
    // Installs itself on `window`, which owns it.
    explicit FixedFrame(QWidget &window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Asks the window system for a frame of the fixed size, in its own terms: Motif hints to
    // an X window manager, size limits to a Wayland compositor, a dialog frame on Windows.
    void askForAFixedFrame();
    void leaveSizeChangingStatesOnWayland();
    void leaveTheStateSoon();
    void keepTheLimitsOpen();
    void keepTheLimitsWithTheCompositor();
    void layOutIfWaiting();
    void goBackToItsPlace();

    QWidget &window_;
    QSize size_;  // its own size: when first shown, or as a message box fixes it anew
    bool restoring_ = false;  // moving back to normalPlace_ after a refused state
    QTimer restoreSettle_;  // ends restoring_ a while after the refusal
    QPointer<QWindow> watched_;  // on Wayland: the native window whose states are watched
    QPointer<QObject> watchedPlatformWindow_;  // on Wayland: Qt's side of it, which applies configures
    bool resizedByTheCompositor_ = false;  // on Wayland: to its own size after the next paint
    bool compositorHoldsAState_ = false;  // on Wayland: maximised or full screen as last configured
    bool layoutWaiting_ = false;  // on Wayland: a layout held back until the compositor lets go
    // Where its inside last was, framed, at its own size and in no size-changing state.
    std::optional<QPoint> normalPlace_;
};

// A dialog border for `window` at its present size, the size held by a FixedFrame: a title
// with a close box and no minimise or maximise box on X; on Windows, whose taskbar can
// minimise only a window with a minimise box, with that box and a greyed maximise box.
void giveDialogBorder(QWidget &window);

#pragma once

#include <QObject>
#include <QPoint>
#include <QSize>
#include <optional>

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

    QWidget &window_;
    const QSize size_;  // the size the form gives the window
    bool watchingWayland_ = false;
    std::optional<QPoint> normalPlace_;  // where the window last was at its own size
};

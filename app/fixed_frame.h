#pragma once

#include <QObject>

class QWidget;

// Keeps a window at the size its form gives it, against the window manager as well: the frame
// it asks for can be moved and closed but not resized, maximised or made full screen, and a
// maximised or full-screen state that a window manager imposes anyway is undone at once.
class FixedFrame : public QObject {
    Q_OBJECT
public:
    // Installs itself on `window`, which owns it.
    explicit FixedFrame(QWidget &window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void askForAFixedFrame();

    QWidget &window_;
};

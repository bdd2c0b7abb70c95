#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>

class QWidget;

// Where a frame of the given size goes when it should stand at `wanted`: there if it fits in
// `area`, otherwise moved just enough to fit (to the area's top left when it is too big).
QPoint fittedPlace(QPoint wanted, QSize frame, const QRect &area);

// Places a window at `wanted` on showing it, moved just enough to lie within its screen's
// available area; once more whenever the window manager frames it anew and its frame's size
// changes.
class ScreenFit : public QObject {
    Q_OBJECT
public:
    // Installs itself on `window`, which owns it.
    ScreenFit(QWidget &window, QPoint wanted);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fit();

    QWidget &window_;
    const QPoint wanted_;
    bool shown_ = false;
    QSize fittedFrame_;  // the frame's size at the last fit
};

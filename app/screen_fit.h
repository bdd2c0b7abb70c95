#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <cstdint>

class QWidget;

// Where a frame of the given size goes when it should stand at `wanted`: there if it fits in
// `area`, otherwise moved just enough to fit (to the area's top left when it is too big).
QPoint fittedPlace(QPoint wanted, QSize frame, const QRect &area);

// Places a window's frame at `wanted` on showing it, moved just enough to lie within its
// screen's available area; once more whenever the window manager frames it anew and its
// frame's size changes.
class ScreenFit : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // Installs itself on `window`, which owns it.
    ScreenFit(QWidget &window, QPoint wanted);
    ~ScreenFit() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fit();
    QSize frameSize() const;

    QWidget &window_;
    const QPoint wanted_;
    bool shown_ = false;
    bool mapped_ = false;
    QSize fittedFrame_;  // the frame's size at the last fit
    std::uint32_t frameExtentsAtom_ = 0;  // _NET_FRAME_EXTENTS, on X
};

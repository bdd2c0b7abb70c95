#include "display/chart.h"

namespace {

// A click that wobbles by a pixel or two is not a zoom request.
constexpr int kMinimumDragPixels = 4;

}  // namespace

void TChart::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton && axisRectAt(event->position()) != nullptr) {
        panning_ = true;
        panStart_ = event->position().toPoint();
        panStartRanges_.clear();
        for (QCPAxis *axis : valueAxes())
            panStartRanges_.append(axis->range());
        event->accept();
        return;
    }
    // QCustomPlot would start its zoom rectangle for any button; only the left one zooms.
    if (event->button() == Qt::LeftButton)
        QCustomPlot::mousePressEvent(event);
}

void TChart::mouseMoveEvent(QMouseEvent *event)
{
    if (!panning_) {
        QCustomPlot::mouseMoveEvent(event);
        return;
    }
    const QPoint now = event->position().toPoint();
    const QList<QCPAxis *> axes = valueAxes();
    for (qsizetype i = 0; i < axes.size(); ++i) {
        QCPAxis *axis = axes[i];
        axis->setRange(panStartRanges_[i]);
        const double from = axis->pixelToCoord(axis->orientation() == Qt::Horizontal ? panStart_.x() : panStart_.y());
        const double to = axis->pixelToCoord(axis->orientation() == Qt::Horizontal ? now.x() : now.y());
        axis->moveRange(from - to);
    }
    replot(rpQueuedReplot);
    event->accept();
}

void TChart::mouseReleaseEvent(QMouseEvent *event)
{
    if (panning_) {
        if (event->button() == Qt::RightButton)
            panning_ = false;
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton)
        QCustomPlot::mouseReleaseEvent(event);
}

void TChart::processRectZoom(QRect rect, QMouseEvent *event)
{
    // The rectangle arrives normalised; the direction of the drag is in the two end points.
    const QPoint drag = event->position().toPoint() - mMousePressPos;
    if (drag.x() >= kMinimumDragPixels && drag.y() >= kMinimumDragPixels) {
        QCustomPlot::processRectZoom(rect, event);
        return;
    }
    if (drag.x() <= -kMinimumDragPixels && drag.y() <= -kMinimumDragPixels)
        UndoZoom();
    else
        replot(rpQueuedReplot);  // takes the rectangle off the screen
}

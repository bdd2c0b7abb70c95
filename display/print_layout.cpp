/*
 * Sizes the chart's longer side from the page, derives the other from the aspect ratio, then
 * shrinks both together if either overflows.
 */
#include "display/print_layout.h"

#include <algorithm>

namespace {

constexpr double kEndMargin = 0.15;

}  // namespace

QRectF printArea(const QRectF &page, const QSizeF &chart)
{
    if (chart.isEmpty() || page.isEmpty())
        return {};
    const double aspect = chart.width() / chart.height();
    QSizeF size;
    if (chart.width() >= chart.height()) {
        size.setWidth(page.width() * (1 - 2 * kEndMargin));
        size.setHeight(size.width() / aspect);
    } else {
        size.setHeight(page.height() * (1 - 2 * kEndMargin));
        size.setWidth(size.height() * aspect);
    }
    // A square chart on a 300 x 100 page is 210 x 210 here and shrinks to 100 x 100; the 1.0
    // prevents enlarging.
    const double shrink = std::min({1.0, page.width() / size.width(), page.height() / size.height()});
    size *= shrink;
    QRectF area(QPointF(), size);
    area.moveCenter(page.center());
    return area;
}

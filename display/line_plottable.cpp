#include "display/line_plottable.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// A column with at most this many readings is drawn through each of them, which shows
// their span as well as a stroke across it would.
constexpr std::size_t kReadingsDrawnOneByOne = 4;

// The line in pixels: polylines through readings drawn one by one, cut where a reading is
// not drawable (NaN, inf), and strokes across the span of each column with more readings,
// with what joins them to their neighbours.
struct Line {
    QVector<QPointF> vertices;
    std::vector<qsizetype> runEnds;
    QVector<QLineF> strokes;

    void breakLine()
    {
        if (runEnds.empty() ? !vertices.isEmpty() : runEnds.back() != vertices.size())
            runEnds.push_back(vertices.size());
    }
};

// Where the painter puts the chart's logical pixels on its device: device X = scale * x +
// offset, and a device row is 1 / verticalScale logical pixels high. On a screen it is read from
// the painter (deviceGrid): a scaled desktop puts several device pixels (or a fraction more than
// one) in a logical pixel, and the offset includes QCustomPlot's half-pixel shift of antialiased
// drawing. The default stands for vector output, which has no device pixels and which
// QCustomPlot does not shift: columns one logical pixel wide centred on whole logical X, the
// columns of an unscaled screen, so that a printed page groups the readings as the window does
// at 100 %.
struct DeviceGrid {
    double scale = 1, offset = 0.5, verticalScale = 1;

    long long columnOf(double x) const { return static_cast<long long>(std::floor(scale * x + offset)); }
    // The logical X of a device column's left edge, and of its centre.
    double leftEdge(long long column) const { return (double(column) - offset) / scale; }
    double centre(long long column) const { return (double(column) + 0.5 - offset) / scale; }
};

// Builds the line over the device's pixel columns, on the chart's linear, left-to-right
// sample axis: a device column shows the readings whose X falls into it.
class ColumnTracer {
public:
    ColumnTracer(const SummarisedPoints &points, const QCPAxis &keyAxis, const QCPAxis &valueAxis, DeviceGrid grid)
        : points_(points), keyAxis_(keyAxis), valueAxis_(valueAxis), grid_(grid)
    {
    }

    Line trace()
    {
        struct Column {
            std::size_t first, end;
            long long column;
        };
        std::vector<Column> columns;
        const auto [begin, end] = readingsInView();
        for (std::size_t first = begin; first < end;) {
            const long long column = grid_.columnOf(pixelX(first));
            const std::size_t next = firstReadingFrom(grid_.leftEdge(column + 1), first, end);
            columns.push_back({first, next, column});
            first = next;
        }
        for (const Column &column : columns)
            if (column.end - column.first > kReadingsDrawnOneByOne)
                points_.prefetchEdge(column.first);

        for (const Column &column : columns) {
            if (column.end - column.first <= kReadingsDrawnOneByOne)
                for (std::size_t i = column.first; i < column.end; ++i)
                    addReading(i);
            else
                addColumn(column.first, column.end, column.column);
        }
        line_.breakLine();
        return std::move(line_);
    }

private:
    // Where the line stands after the last piece: at a reading, or across a column's span
    // (top above bottom on the screen, drawn as the stroke `stroke`), or nowhere after a gap.
    struct End {
        enum { None, Reading, Span } kind = None;
        double x = 0, top = 0, bottom = 0;  // a reading: top == bottom
        long long column = 0;
        qsizetype stroke = 0;
    };

    double pixelX(std::size_t index) const { return keyAxis_.coordToPixel(double(index)); }
    double pixelY(float value) const { return valueAxis_.coordToPixel(double(value)); }

    // The readings within the key range and one beyond it on either side, so that the line
    // leaves the view towards its neighbours.
    std::pair<std::size_t, std::size_t> readingsInView() const
    {
        const double count = double(points_.size());
        const QCPRange range = keyAxis_.range();
        const double firstInside = std::clamp(std::ceil(range.lower), 0.0, count);
        const double endInside = std::clamp(std::floor(range.upper) + 1, 0.0, count);
        const std::size_t begin = firstInside > 0 ? std::size_t(firstInside) - 1 : 0;
        const std::size_t end = endInside < count ? std::size_t(endInside) + 1 : std::size_t(count);
        return {begin, std::max(begin, end)};
    }

    // The first reading after `after`, up to `end`, whose X lies at or right of `pixel`.
    std::size_t firstReadingFrom(double pixel, std::size_t after, std::size_t end) const
    {
        const double key = std::ceil(keyAxis_.pixelToCoord(pixel));
        auto index = static_cast<std::size_t>(std::clamp(key, double(after + 1), double(end)));
        // The inverse mapping may land a reading off the boundary by rounding.
        while (index > after + 1 && pixelX(index - 1) >= pixel)
            --index;
        while (index < end && pixelX(index) < pixel)
            ++index;
        return index;
    }

    void addReading(std::size_t index)
    {
        const float value = points_.valueAt(index);
        if (!std::isfinite(value)) {
            line_.breakLine();
            end_ = {};
            return;
        }
        const QPointF at(pixelX(index), pixelY(value));
        if (end_.kind == End::Span) {
            line_.breakLine();
            line_.strokes.append(QLineF(QPointF(end_.x, std::clamp(at.y(), end_.top, end_.bottom)), at));
        }
        line_.vertices.append(at);
        end_ = {End::Reading, at.x(), at.y(), at.y()};
    }

    // The readings first .. end - 1 in one column: a stroke on its centre across their span,
    // joined to a reading before it. After a column of readings, each stroke also reaches to
    // where the line between their neighbouring readings crosses the edge of the columns:
    // that is all a line through the readings adds, so a spike rises and falls within its own
    // column, and a steep line crossing into a column whose own span lies elsewhere (in a
    // tiny value range, say) still shows there.
    void addColumn(std::size_t first, std::size_t end, long long column)
    {
        const ValueSpan span = points_.span(first, end);
        if (span.isEmpty()) {
            line_.breakLine();
            end_ = {};
            return;
        }
        // The stroke covers the pixel rows a line through the readings would: half a device
        // row beyond the outermost ones, so that a column of equal readings is still one row.
        const double halfRow = 0.5 / grid_.verticalScale;
        double top = pixelY(span.highest) - halfRow, bottom = pixelY(span.lowest) + halfRow;
        const double x = grid_.centre(column);
        if (end_.kind == End::Reading) {
            const double from = end_.top;
            line_.strokes.append(QLineF(end_.x, from, x, std::clamp(from, top, bottom)));
        } else if (end_.kind == End::Span && end_.column + 1 == column) {
            if (const std::optional<double> crossing = edgeCrossing(first, column)) {
                QLineF &before = line_.strokes[end_.stroke];
                before.setP1(QPointF(before.x1(), std::min(before.y1(), *crossing - halfRow)));
                before.setP2(QPointF(before.x2(), std::max(before.y2(), *crossing + halfRow)));
                top = std::min(top, *crossing - halfRow);
                bottom = std::max(bottom, *crossing + halfRow);
            }
        }
        line_.strokes.append(QLineF(x, top, x, bottom));
        end_ = {End::Span, x, top, bottom, column, line_.strokes.size() - 1};
    }

    // Where the line from reading first - 1 to reading first crosses the left edge of the
    // column; none where either cannot be drawn, as the line breaks there.
    std::optional<double> edgeCrossing(std::size_t first, long long column) const
    {
        const float from = points_.valueAt(first - 1), to = points_.valueAt(first);
        if (!std::isfinite(from) || !std::isfinite(to))
            return std::nullopt;
        const double x0 = pixelX(first - 1), x1 = pixelX(first);
        const double t = std::clamp((grid_.leftEdge(column) - x0) / (x1 - x0), 0.0, 1.0);
        const double y0 = pixelY(from);
        return y0 + t * (pixelY(to) - y0);
    }

    const SummarisedPoints &points_;
    const QCPAxis &keyAxis_;
    const QCPAxis &valueAxis_;
    const DeviceGrid grid_;
    Line line_;
    End end_;
};

// The readings whose keys lie in the range (the whole series for the empty range).
std::pair<std::size_t, std::size_t> readingsIn(const QCPRange &keys, std::size_t count)
{
    if (keys == QCPRange())
        return {0, count};
    const double first = std::clamp(std::ceil(keys.lower), 0.0, double(count));
    const double end = std::clamp(std::floor(keys.upper) + 1, first, double(count));
    return {std::size_t(first), std::size_t(end)};
}

// The device's pixels as the painter sets them out. Vector output (a printed page) has no
// pixels of its own: there the line follows the chart's logical pixels.
DeviceGrid deviceGrid(const QCPPainter &painter)
{
    if (painter.modes().testFlag(QCPPainter::pmVectorized))
        return {};
    const QTransform toDevice = painter.deviceTransform();
    return {toDevice.m11(), toDevice.dx(), toDevice.m22()};
}

// The pen the line is drawn with: on a screen a 1 px pen is cosmetic, one device pixel wide
// at any scale, as QCPGraph draws it. Scaled, a 1 px pen is more than one device pixel wide,
// and Qt strokes its outline instead of tracing it, which takes seconds where the line's
// vertices lie far outside the view. Vector output keeps the pen, whose width then scales
// with the page.
QPen onDevice(const QPen &pen, const QCPPainter &painter)
{
    if (painter.modes().testFlag(QCPPainter::pmVectorized) || pen.isCosmetic() || pen.widthF() != 1.0)
        return pen;
    QPen cosmetic = pen;
    cosmetic.setWidth(0);
    return cosmetic;
}

}  // namespace

LinePlottable::LinePlottable(QCPAxis *keyAxis, QCPAxis *valueAxis) : QCPAbstractPlottable(keyAxis, valueAxis)
{
    setSelectable(QCP::stNone);
}

double LinePlottable::selectTest(const QPointF &, bool, QVariant *) const
{
    return -1;
}

QCPRange LinePlottable::getKeyRange(bool &foundRange, QCP::SignDomain inSignDomain) const
{
    const double last = double(points_.size()) - 1;
    const double lowest = inSignDomain == QCP::sdPositive ? 1 : 0;
    foundRange = inSignDomain != QCP::sdNegative && last >= lowest;
    return foundRange ? QCPRange(lowest, last) : QCPRange();
}

QCPRange LinePlottable::getValueRange(bool &foundRange, QCP::SignDomain inSignDomain,
                                      const QCPRange &inKeyRange) const
{
    const auto [first, end] = readingsIn(inKeyRange, points_.size());
    ValueSpan span = ValueSpan::empty();
    if (inSignDomain == QCP::sdBoth) {
        span = points_.span(first, end);
    } else {
        // Only a logarithmic axis asks for one sign, and the summary cannot tell the value
        // nearest zero: those readings are looked at one by one.
        for (std::size_t i = first; i < end; ++i) {
            const float value = points_.valueAt(i);
            if (std::isfinite(value) && (inSignDomain == QCP::sdPositive ? value > 0 : value < 0))
                span.widen(value);
        }
    }
    foundRange = !span.isEmpty();
    return foundRange ? QCPRange(span.lowest, span.highest) : QCPRange();
}

void LinePlottable::draw(QCPPainter *painter)
{
    QCPAxis *keyAxis = mKeyAxis.data();
    QCPAxis *valueAxis = mValueAxis.data();
    if (keyAxis == nullptr || valueAxis == nullptr || keyAxis->range().size() <= 0 || points_.size() == 0)
        return;
    applyDefaultAntialiasingHint(painter);
    const Line line = ColumnTracer(points_, *keyAxis, *valueAxis, deviceGrid(*painter)).trace();
    const QPen pen = onDevice(mPen, *painter);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(pen);
    qsizetype start = 0;
    for (const qsizetype end : line.runEnds) {
        painter->drawPolyline(line.vertices.constData() + start, int(end - start));
        start = end;
    }
    if (!line.strokes.isEmpty()) {
        // Strokes end where their span ends; a square cap would reach half a pixel beyond.
        QPen strokes = pen;
        strokes.setCapStyle(Qt::FlatCap);
        painter->setPen(strokes);
        painter->drawLines(line.strokes);
    }
}

void LinePlottable::drawLegendIcon(QCPPainter *painter, const QRectF &rect) const
{
    applyDefaultAntialiasingHint(painter);
    painter->setPen(mPen);
    const double middle = rect.top() + rect.height() / 2;
    painter->drawLine(QLineF(rect.left(), middle, rect.right(), middle));
}

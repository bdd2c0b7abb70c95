#include "display/line_plottable.h"

#include <algorithm>
#include <cmath>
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

// Builds the line over the key axis' pixel columns. The key axis is the chart's linear,
// left-to-right sample axis. QCustomPlot draws antialiased lines half a pixel right of their
// coordinates, so the pixel column c is centred on the coordinate c and shows the readings
// whose X rounds to c.
class ColumnTracer {
public:
    ColumnTracer(const SummarisedPoints &points, const QCPAxis &keyAxis, const QCPAxis &valueAxis)
        : points_(points), keyAxis_(keyAxis), valueAxis_(valueAxis)
    {
    }

    Line trace()
    {
        struct Column {
            std::size_t first, end;
            double pixel;
        };
        std::vector<Column> columns;
        const auto [begin, end] = readingsInView();
        for (std::size_t first = begin; first < end;) {
            const double pixel = std::floor(pixelX(first) + 0.5);
            const std::size_t next = firstReadingFrom(pixel + 0.5, first, end);
            columns.push_back({first, next, pixel});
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
                addColumn(column.first, column.end, column.pixel);
        }
        line_.breakLine();
        return std::move(line_);
    }

private:
    // Where the line stands after the last piece: at a reading, or across a column's span
    // (top above bottom on the screen), or nowhere after a gap.
    struct End {
        enum { None, Reading, Span } kind = None;
        double x = 0, top = 0, bottom = 0;  // a reading: top == bottom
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
    // joined to a reading before it, and to a column before it only where their spans do not
    // meet, so a spike rises and falls within its own column.
    void addColumn(std::size_t first, std::size_t end, double column)
    {
        const ValueSpan span = points_.span(first, end);
        if (span.isEmpty()) {
            line_.breakLine();
            end_ = {};
            return;
        }
        // The stroke covers the pixel rows a line through the readings would: half a pixel
        // beyond the outermost ones, so that a column of equal readings is still one pixel.
        const double top = pixelY(span.highest) - 0.5, bottom = pixelY(span.lowest) + 0.5;
        if (end_.kind == End::Reading || (end_.kind == End::Span && (end_.bottom < top || end_.top > bottom))) {
            const double from = end_.bottom < top ? end_.bottom : end_.top;
            line_.strokes.append(QLineF(end_.x, from, column, std::clamp(from, top, bottom)));
        }
        line_.strokes.append(QLineF(column, top, column, bottom));
        end_ = {End::Span, column, top, bottom};
    }

    const SummarisedPoints &points_;
    const QCPAxis &keyAxis_;
    const QCPAxis &valueAxis_;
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
    const Line line = ColumnTracer(points_, *keyAxis, *valueAxis).trace();
    painter->setBrush(Qt::NoBrush);
    painter->setPen(mPen);
    applyDefaultAntialiasingHint(painter);
    qsizetype start = 0;
    for (const qsizetype end : line.runEnds) {
        painter->drawPolyline(line.vertices.constData() + start, int(end - start));
        start = end;
    }
    if (!line.strokes.isEmpty()) {
        // Strokes end where their span ends; a square cap would reach half a pixel beyond.
        QPen strokes = mPen;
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

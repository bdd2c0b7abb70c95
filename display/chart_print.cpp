#include "display/chart.h"

#include <stdexcept>

#include <QPrinter>

#include "display/display_errors.h"
#include "display/print_layout.h"
#include "display/print_queue.h"

namespace {

using namespace print_error_text;

const QString kJobTitle = QStringLiteral("Chart");

// Draws the chart as vector graphics on the printer's one page, the margins measured from the
// paper's edges.
void renderPage(QCustomPlot &chart, QPrinter &printer)
{
    // Fonts are sized in points: at the screen's resolution they keep their size relative to
    // the chart, and the page is vector graphics whatever the resolution.
    printer.setResolution(chart.logicalDpiX());

    QCPPainter painter;
    if (!painter.begin(&printer))
        throw std::runtime_error(kPageNotStarted);
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    // Hairlines would vanish on paper; lines scale with the chart instead.
    painter.setMode(QCPPainter::pmNonCosmetic);

    const QRectF page = printer.pageLayout().fullRectPixels(printer.resolution());
    const QRectF area = printArea(page, QSizeF(chart.size()));
    if (area.isEmpty()) {
        printer.abort();
        throw std::runtime_error(kNoSize);
    }
    painter.translate(area.topLeft());
    painter.scale(area.width() / chart.width(), area.height() / chart.height());
    chart.toPainter(&painter, chart.width(), chart.height());

    if (printer.printerState() == QPrinter::Error) {
        printer.abort();
        throw std::runtime_error(kDrawingFailed);
    }
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        throw std::runtime_error(kPageNotFinished);
}

}  // namespace

void TChart::Print()
{
    printOnDefaultPrinter(kJobTitle, [this](QPrinter &printer) { renderPage(*this, printer); });
}

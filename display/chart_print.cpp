#include "display/chart.h"

#include <stdexcept>

#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>

#include "display/display_errors.h"
#include "display/print_layout.h"
#include "display/print_queue.h"

namespace {

using namespace print_error_text;

const QString kJobTitle = QStringLiteral("Chart");

// Draws the chart as vector graphics into a one-page PDF sized for the queue's paper.
void renderPage(QCustomPlot &chart, const QString &pdfFile, const QPageSize &paper)
{
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    // Fonts are sized in points: at the screen's resolution they keep their size relative to
    // the chart, and the page is vector graphics whatever the resolution.
    printer.setResolution(chart.logicalDpiX());
    printer.setOutputFileName(pdfFile);
    printer.setPageSize(paper);
    printer.setFullPage(true);  // the margins are ours, measured from the paper's edges
    printer.setDocName(kJobTitle);
    printer.setCreator(QStringLiteral("Meltrion"));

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
    const std::string queue = defaultPrinterName();
    if (queue.empty())
        throw std::runtime_error(kNoDefaultPrinter);

    // Qt's own CUPS printing drops the print system's answer, so a refused job would look
    // printed: the page is made here and handed over by hand.
    QTemporaryDir dir;
    if (!dir.isValid())
        throw noRoomForPrintFile(dir.errorString().toStdString());
    const QString pdfFile = dir.filePath(kJobTitle + QStringLiteral(".pdf"));

    QPageSize paper = QPrinterInfo::printerInfo(QString::fromStdString(queue)).defaultPageSize();
    if (!paper.isValid())
        paper = QPageSize(QPageSize::A4);
    renderPage(*this, pdfFile, paper);
    submitPrintJob(queue, pdfFile.toStdString(), kJobTitle.toStdString(), paper.key().toStdString());
}

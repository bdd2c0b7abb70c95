#include "display/print_queue.h"

#include <cups/cups.h>

#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>

#include "display/display_errors.h"

namespace {

// Sends a finished PDF file to the queue as one job with the given title and media (a page
// size name such as "A4").
void submitPrintJob(const std::string &queue, const std::string &pdfFile, const std::string &title,
                    const std::string &media)
{
    cups_option_t *options = nullptr;
    int optionCount = 0;
    optionCount = cupsAddOption("document-format", "application/pdf", optionCount, &options);
    if (!media.empty())
        optionCount = cupsAddOption("media", media.c_str(), optionCount, &options);
    const int job = cupsPrintFile(queue.c_str(), pdfFile.c_str(), title.c_str(), optionCount, options);
    cupsFreeOptions(optionCount, options);
    if (job == 0)
        throw printJobRefused(queue, cupsLastErrorString());
}

}  // namespace

std::string defaultPrinterName()
{
    // A null name asks for the user's default; the result is null when no default is set.
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (dest == nullptr)
        return {};
    std::string name = dest->name;
    cupsFreeDests(1, dest);
    return name;
}

void printOnDefaultPrinter(const QString &title, const std::function<void(QPrinter &)> &drawPage)
{
    const std::string queue = defaultPrinterName();
    if (queue.empty())
        throw std::runtime_error(print_error_text::kNoDefaultPrinter);

    // Qt's own CUPS printing drops the print system's answer, so a refused job would look
    // printed: the page is made as a PDF here and handed over by hand.
    QTemporaryDir dir;
    if (!dir.isValid())
        throw noRoomForPrintFile(dir.errorString().toStdString());
    const QString pdfFile = dir.filePath(title + QStringLiteral(".pdf"));

    QPageSize paper = QPrinterInfo::printerInfo(QString::fromStdString(queue)).defaultPageSize();
    if (!paper.isValid())
        paper = QPageSize(QPageSize::A4);
    {
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfFile);
        printer.setPageSize(paper);
        printer.setFullPage(true);
        printer.setDocName(title);
        printer.setCreator(QStringLiteral("Meltrion"));
        drawPage(printer);
    }
    submitPrintJob(queue, pdfFile.toStdString(), title.toStdString(), paper.key().toStdString());
}

#include "display/print_queue.h"

#include <QPrinter>
#include <QPrinterInfo>

#include "display/display_errors.h"

std::string defaultPrinterName()
{
    return QPrinterInfo::defaultPrinterName().toStdString();
}

void printOnDefaultPrinter(const QString &title, const std::function<void(QPrinter &)> &drawPage)
{
    // The spooler reports a refused or failed job through the printer's state, which the
    // drawing checks as it ends the page.
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        throw std::runtime_error(print_error_text::kNoDefaultPrinter);
    QPrinter printer(info);
    printer.setPageSize(info.defaultPageSize().isValid() ? info.defaultPageSize() : QPageSize(QPageSize::A4));
    printer.setFullPage(true);
    printer.setDocName(title);
    printer.setCreator(QStringLiteral("Meltrion"));
    drawPage(printer);
}

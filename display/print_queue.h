#pragma once

#include <functional>
#include <string>

#include <QString>

class QPrinter;

// The system's printing as the chart sees it: CUPS on Linux, the Windows spooler on Windows.

// Name of this user's default printer, or an empty string when there is none or the print
// system cannot be reached.
std::string defaultPrinterName();

// Prints one page on the default printer as one job titled `title`. `drawPage` gets a printer
// set to the printer's paper, full page (the margins are the caller's), and draws on it; it
// raises what it meets. Raises std::runtime_error when there is no default printer or the
// print system does not accept the job; a job that fails on the way is cancelled.
void printOnDefaultPrinter(const QString &title, const std::function<void(QPrinter &)> &drawPage);

#pragma once

#include <string>

// The print system (CUPS) as the chart's printing sees it.

// Name of this user's default queue (lpoptions -d, else the server's default), or an empty
// string when there is none or the print system cannot be reached.
std::string defaultPrinterName();

// Sends a finished PDF file to the queue as one job with the given title and media (a page
// size name such as "A4"). Raises std::runtime_error with the print system's reason when
// the job is not accepted; a job that fails while it is being sent is cancelled.
void submitPrintJob(const std::string &queue, const std::string &pdfFile, const std::string &title,
                    const std::string &media);

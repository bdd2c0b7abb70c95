/*
 * Finds the user's default CUPS destination and hands a finished PDF to a named queue, turning a
 * refusal into an exception.
 */
#include "display/print_queue.h"

#include <cups/cups.h>

#include "display/display_errors.h"

std::string defaultPrinterName()
{
    // A null name asks for the user's default; the result is null when no default is set.
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (dest == nullptr)
        return {};
    // Copied first, because freeing the destination also frees its name.
    std::string name = dest->name;
    cupsFreeDests(1, dest);
    return name;
}

void submitPrintJob(const std::string &queue, const std::string &pdfFile, const std::string &title,
                    const std::string &media)
{
    cups_option_t *options = nullptr;
    int optionCount = 0;
    // Each call may move the array and returns the new count, so both are carried into the next
    // call.
    optionCount = cupsAddOption("document-format", "application/pdf", optionCount, &options);
    if (!media.empty())
        optionCount = cupsAddOption("media", media.c_str(), optionCount, &options);
    const int job = cupsPrintFile(queue.c_str(), pdfFile.c_str(), title.c_str(), optionCount, options);
    // Freed before the result is checked, so the throw below leaks nothing; job id 0 means
    // refusal.
    cupsFreeOptions(optionCount, options);
    if (job == 0)
        throw printJobRefused(queue, cupsLastErrorString());
}

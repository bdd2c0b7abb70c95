#pragma once

#include <stdexcept>
#include <string>

// The display's error texts, the only place they are written: printing's failures, raised as
// std::runtime_error, and the index check of the chart's lists.
namespace print_error_text {
inline constexpr char kNoDefaultPrinter[] = "There is no default printer";
inline constexpr char kNoRoomForFile[] = "Printing failed: no room for the print file";
inline constexpr char kPageNotStarted[] = "Printing failed: the page could not be started";
inline constexpr char kNoSize[] = "Printing failed: the chart has no size to print at";
inline constexpr char kDrawingFailed[] = "Printing failed while drawing the chart";
inline constexpr char kPageNotFinished[] = "Printing failed: the page could not be finished";
}  // namespace print_error_text

// "Printing failed: no room for the print file (reason)".
inline std::runtime_error noRoomForPrintFile(const std::string &reason)
{
    return std::runtime_error(std::string(print_error_text::kNoRoomForFile) + " (" + reason + ")");
}

// "Printing on "queue" failed: reason", for a job the print system did not accept.
inline std::runtime_error printJobRefused(const std::string &queue, const std::string &reason)
{
    return std::runtime_error("Printing on \"" + queue + "\" failed: " + reason);
}

// "List index out of bounds (index)", as the chart's lists say it of a position they lack.
inline std::out_of_range listIndexOutOfBounds(int index)
{
    return std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

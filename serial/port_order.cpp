/*
 * Sorts port names by their lowercased copies first.
 */
#include "serial/port_order.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lowered(std::string text)
{
    // The cast matters: std::tolower is undefined for the negative values a plain char may hold.
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool lessIgnoringCase(const std::string &a, const std::string &b)
{
    std::string lowerA = lowered(a), lowerB = lowered(b);
    return lowerA != lowerB ? lowerA < lowerB : a < b;
}

} // namespace

void sortPortNames(std::vector<std::string> &names)
{
    std::sort(names.begin(), names.end(), lessIgnoringCase);
}

/*
 * Builds the details from strerror's text, decoded from the locale's encoding.
 */
#include "app/error_details.h"

#include <cstring>

QString errorDetails(const std::string &message, int osCode)
{
    return withHint(QString::fromLocal8Bit(std::strerror(osCode)) + u'.', ErrorSystem::Posix, message, osCode);
}

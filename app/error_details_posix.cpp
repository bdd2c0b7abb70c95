#include "app/error_details.h"

#include <cerrno>
#include <cstring>

namespace {

QString hintFor(int osCode)
{
    switch (osCode) {
    case EACCES:
    case EPERM:
        return QStringLiteral(
            "Your user account may not use this port. Serial ports usually belong to the "
            "group \"dialout\": add yourself with \"sudo adduser $USER dialout\", then log out "
            "and in again.");
    case EBUSY:
    case EWOULDBLOCK:
        return QString::fromLatin1(kPortHeldHint);
    default:
        return {};
    }
}

} // namespace

QString errorDetails(int osCode)
{
    QString details = QString::fromLocal8Bit(std::strerror(osCode)) + u'.';
    const QString hint = hintFor(osCode);
    if (!hint.isEmpty())
        details += u'\n' + hint;
    return details;
}

#include "app/error_details.h"

#include <windows.h>

namespace {

// The system's own sentence for the code, in the user's language, without its line break.
QString systemDescription(int osCode)
{
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(osCode), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    if (length == 0)
        return QStringLiteral("Unknown error %1.").arg(osCode);
    const QString description = QString::fromWCharArray(text, int(length)).trimmed();
    LocalFree(text);
    return description;
}

} // namespace

QString errorDetails(const std::string &message, int osCode)
{
    return withHint(systemDescription(osCode), ErrorSystem::Windows, message, osCode);
}

#include "tools/meltrion-log/port_error.h"

#include <cstring>

#include "acquisition/error_text.h"
#include "serial/com_port_error.h"
#include "serial/system_error_meaning.h"

std::string portErrorText(const std::string &port, const std::exception &error)
{
    std::string text = port + ": " + errorText(error.what());
    if (const auto *serial = dynamic_cast<const EComPort *>(&error); serial && serial->osCode() != 0) {
        text += std::string(": ") + std::strerror(serial->osCode());
        const std::string hint = portErrorHint(ErrorSystem::Posix, serial->what(), serial->osCode());
        if (!hint.empty())
            text += " (" + hint + ")";
    }
    return text;
}

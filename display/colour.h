#pragma once

#include <cstdint>

#include <QColor>

// Colours arrive in the window toolkit's 0x00BBGGRR form: red is 0x0000FF, green 0x008000.
inline QColor ColourFromBgr(std::uint32_t bgr)
{
    return QColor(int(bgr & 0xFFu), int((bgr >> 8) & 0xFFu), int((bgr >> 16) & 0xFFu));
}

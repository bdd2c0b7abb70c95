#pragma once

#include <QColor>

#include "acquisition/palette.h"

// A colour of the palette, which keeps the window toolkit's 0x00BBGGRR form, as Qt takes it.
inline QColor colourFromBgr(TColor bgr)
{
    return QColor(int(bgr & 0xFFu), int((bgr >> 8) & 0xFFu), int((bgr >> 16) & 0xFFu));
}

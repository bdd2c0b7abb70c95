#include "app/screen_fit.h"

void ScreenFit::followTheWindowManager()
{
    // Windows places a window where it is asked and tells Qt of every change of its frame,
    // so the moves and resizes the event filter sees are all there is to follow.
}

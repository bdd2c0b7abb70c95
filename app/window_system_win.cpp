#include "app/window_system.h"

// Windows always has its one window system, and the toolkit finds it without help.
bool prepareWindowSystem()
{
    return true;
}

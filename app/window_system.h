#pragma once

// Chooses the window system before the toolkit starts, and names the program to it. Windows
// has one window system, so there it is all the toolkit's.
//
// Where an X display can be reached the window goes there, through XWayland in a Wayland
// session: X lets the window ask for a frame with no maximise and no resize, which Wayland's
// client-drawn title bars in Qt do not honour. A Wayland session with no X display runs
// natively. A platform chosen in QT_QPA_PLATFORM is kept.
//
// With no display at all it prints one line that says so and returns false: the program
// then ends with a non-zero status instead of the toolkit's abort.
bool prepareWindowSystem();

#pragma once

#include <functional>
#include <string>

// Moments inside a poll tick that a test cannot hit by timing: the read of bytes already
// waiting returns at once, and the answer wait is over before another thread could be sure
// to act in it. Each call arms one action for the next such moment on the poll cycle's line;
// the action runs on the thread that meets it, and the tick then goes on with the real system call.

// Runs the action just before the next read(2) on a descriptor of this device (a pseudo-
// terminal's slave path), so the read itself meets whatever the action did.
void BeforeNextReadOf(const std::string &devicePath, std::function<void()> action);

// Runs the action as the next 100 ms answer wait begins; the wait then runs its full length.
void InsideNextAnswerWait(std::function<void()> action);

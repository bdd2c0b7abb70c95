#pragma once

#include <functional>

#include "app/error_box.h"

// Every event handler of the window runs through dispatch(): whatever it raises ends the handler
// there and is shown to the operator; the event loop then carries on.

// What ran the handler: the operator, or the poll timer by itself.
enum class Cause { Operator, Timer };

// True when the handler ran to its end.
bool dispatch(const std::function<void()> &handler, Cause cause = Cause::Operator);

// Shows the error being handled; call it only inside a catch block. A thrown value that is
// no std::exception is shown with the empty message.
void reportCurrentError(Cause cause = Cause::Operator);

// Replaces what shows error boxes (showErrorBox at start) and returns the one before,
// so that a test can read the boxes instead of clicking them away.
using ErrorBoxPresenter = std::function<void(const ErrorBox &)>;
ErrorBoxPresenter setErrorBoxPresenter(ErrorBoxPresenter presenter);

/*
 * Runs a handler and turns whatever it throws into an error box, which goes to one replaceable
 * presenter shared by all callers.
 */
#include "app/dispatch.h"

#include <exception>
#include <utility>

#include "serial/com_port_error.h"

namespace {

ErrorBoxPresenter &currentPresenter()
{
    static ErrorBoxPresenter presenter = showErrorBox;
    return presenter;
}

} // namespace

bool dispatch(const std::function<void()> &handler, Cause cause)
{
    try {
        handler();
        return true;
    } catch (...) {
        reportCurrentError(cause);
        return false;
    }
}

namespace {

ErrorBox boxForCurrentError()
{
    // Rethrows the exception being handled to sort it by type; with none being handled, this ends
    // the program through std::terminate.
    try {
        throw;
    } catch (const EComPort &error) {
        return makeErrorBox(error.what(), error.osCode());
    } catch (const std::exception &error) {
        // Code 0 leaves the box's details empty.
        return makeErrorBox(error.what(), 0);
    } catch (...) {
        return makeErrorBox("", 0);
    }
}

} // namespace

void reportCurrentError(Cause cause)
{
    ErrorBox box = boxForCurrentError();
    box.byTheTimer = cause == Cause::Timer;
    currentPresenter()(box);
}

ErrorBoxPresenter setErrorBoxPresenter(ErrorBoxPresenter presenter)
{
    return std::exchange(currentPresenter(), std::move(presenter));
}

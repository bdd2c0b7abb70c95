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

bool dispatch(const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (...) {
        reportCurrentError();
        return false;
    }
}

void reportCurrentError()
{
    try {
        throw;
    } catch (const EComPort &error) {
        currentPresenter()(makeErrorBox(error.what(), error.osCode()));
    } catch (const std::exception &error) {
        currentPresenter()(makeErrorBox(error.what(), 0));
    } catch (...) {
        currentPresenter()(makeErrorBox("", 0));
    }
}

ErrorBoxPresenter setErrorBoxPresenter(ErrorBoxPresenter presenter)
{
    return std::exchange(currentPresenter(), std::move(presenter));
}

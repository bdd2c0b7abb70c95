#include "app/dispatch.h"

#include <exception>
#include <utility>

#include "serial/com_port_error.h"

namespace {

ErrorBoxPresenter &Presenter()
{
    static ErrorBoxPresenter presenter = ShowErrorBox;
    return presenter;
}

} // namespace

bool Dispatch(const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (...) {
        ReportCurrentError();
        return false;
    }
}

void ReportCurrentError()
{
    try {
        throw;
    } catch (const EComPort &error) {
        Presenter()(MakeErrorBox(error.what(), error.Code()));
    } catch (const std::exception &error) {
        Presenter()(MakeErrorBox(error.what(), 0));
    } catch (...) {
        Presenter()(MakeErrorBox("", 0));
    }
}

ErrorBoxPresenter SetErrorBoxPresenter(ErrorBoxPresenter presenter)
{
    return std::exchange(Presenter(), std::move(presenter));
}

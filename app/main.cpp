#include <QApplication>

#include "app/OknoGl.h"
#include "app/dispatch.h"
#include "app/exit_handling.h"
#include "app/window_system.h"

int main(int argc, char *argv[])
{
    if (!prepareWindowSystem())
        return 1;
    QApplication application(argc, argv);
    try {
        TForm1 form;
        Form1 = &form;
        installExitHandling(form);
        form.show();
        application.exec();
        Form1 = nullptr;
    } catch (...) {
        // The window could not be built: the box is all there is, and the program ends
        // when it is dismissed.
        setErrorBoxPresenter(showErrorBoxAndWait);
        reportCurrentError();
    }
    return 0;
}

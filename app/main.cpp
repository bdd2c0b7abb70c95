#include <QApplication>
#include <cstdio>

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
        // The window could not be built: the box is all there is, and the program ends when it
        // is dismissed. Standard error says it first, for a start from a shell or a service, and
        // for when the toolkit cannot show the box either (it too may lack the thread it needs).
        setErrorBoxPresenter([](const ErrorBox &box) {
            std::fprintf(stderr, "Meltrion: the window could not be built: %s\n", qUtf8Printable(box.text));
            showErrorBoxAndWait(box);
        });
        reportCurrentError();
        return 1;
    }
    return 0;
}

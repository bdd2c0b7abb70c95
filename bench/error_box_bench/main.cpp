// error_box_bench: what the window's memory does while a pulled line fails every tick and
// nobody dismisses the box. The line is a pseudo-terminal whose far end is closed once the
// port is open; the poll timer runs every millisecond so that 10,000 ticks take seconds.

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

#include "app/OknoGl.h"
#include "app/dispatch.h"
#include "app/timer.h"

namespace {

constexpr int Ticks = 10000;
constexpr double GoalMb = 5.0;

double ResidentMb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

QList<QMessageBox *> OpenBoxes()
{
    QList<QMessageBox *> open;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(window); box && box->isVisible())
            open << box;
    return open;
}

void RunUntil(const int &ticks, int wanted)
{
    while (ticks < wanted)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("error_box_bench: pseudo-terminal");
        return 1;
    }
    QTemporaryDir dir;
    const QString link = dir.filePath("psu");
    if (!QFile::link(QString::fromLocal8Bit(ptsname(master)), link)) {
        std::fprintf(stderr, "error_box_bench: cannot link the pseudo-terminal\n");
        return 1;
    }
    // Only this line is listed: the system's own ports stay untouched.
    qputenv("MELTRION_PORTS", link.toLocal8Bit());

    TForm1 form;
    form.show();
    form.ComPort.setPort(link.toStdString());
    if (!dispatch([&] { form.ButtonOpenClick(); }) || !form.ComPort.Connected()) {
        std::fprintf(stderr, "error_box_bench: the port did not open\n");
        return 1;
    }
    int ticks = 0;
    QObject::connect(form.Timer, &TTimer::OnTimer, [&ticks] { ++ticks; });
    for (int i = 0; i < 50; ++i)
        QApplication::processEvents();
    const double before = ResidentMb();

    close(master);  // the cable is pulled
    form.Timer->setInterval(1);
    form.Timer->setEnabled(true);
    RunUntil(ticks, 100);
    const double afterHundred = ResidentMb();
    RunUntil(ticks, Ticks);
    form.Timer->setEnabled(false);
    for (int i = 0; i < 50; ++i)
        QApplication::processEvents();
    const double after = ResidentMb();

    const QList<QMessageBox *> boxes = OpenBoxes();
    std::printf("error_box_bench: %d failing ticks with the boxes left open\n", ticks);
    for (QMessageBox *box : boxes)
        std::printf("  box \"%s\": %s\n", qPrintable(box->text()),
                    qPrintable(box->informativeText().section(u'\n', -1)));
    std::printf("  open boxes                         %d\n", int(boxes.size()));
    std::printf("  resident before the first failure  %8.1f MB\n", before);
    std::printf("  resident after 100 ticks           %8.1f MB\n", afterHundred);
    std::printf("  resident after %d ticks         %8.1f MB\n", ticks, after);
    const double growth = after - before;
    std::printf("  growth over the %d ticks        %8.1f MB   goal < %.1f MB: %s\n", ticks, growth,
                GoalMb, growth < GoalMb ? "met" : "MISSED");
    return 0;
}

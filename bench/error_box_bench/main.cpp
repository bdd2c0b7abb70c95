// error_box_bench: what the window's memory does while a pulled line fails every tick and
// nobody dismisses the box. The line is a pseudo-terminal whose far end is closed once the
// port is open; the poll timer runs every millisecond so that 10,000 ticks take seconds.

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/OknoGl.h"
#include "app/dispatch.h"
#include "app/timer.h"
#include "tests/support/pty_pair.h"
#include "tests/support/visible_error_boxes.h"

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

    PtyPair pty;
    QTemporaryDir dir;
    const QString link = dir.filePath("psu");
    if (!QFile::link(QString::fromStdString(pty.SlavePath()), link)) {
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

    pty.HangUp();  // the cable is pulled
    form.Timer->setInterval(1);
    form.Timer->setEnabled(true);
    RunUntil(ticks, 100);
    const double afterHundred = ResidentMb();
    RunUntil(ticks, Ticks);
    form.Timer->setEnabled(false);
    for (int i = 0; i < 50; ++i)
        QApplication::processEvents();
    const double after = ResidentMb();

    const QList<QMessageBox *> boxes = VisibleErrorBoxes();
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

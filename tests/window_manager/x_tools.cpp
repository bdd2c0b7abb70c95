/*
 * Drives and inspects the program's windows from outside, by running the X command-line tools as
 * child processes and parsing the text they print. Every call goes through one runner, which waits
 * for the tool while this program's own event loop keeps turning. The window queries give an empty
 * or invalid value when a tool fails, so callers can poll them until the expected state appears.
 */
#include "x_tools.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>

bool RunXTool(const QString &program, const QStringList &arguments, QString *output)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForStarted(5000))
        return false;
    QElapsedTimer clock;
    clock.start();
    // Waiting in short qWait slices keeps the windows under test handling their events; a blocking
    // wait would freeze them while the tool acts on them.
    while (tool.state() != QProcess::NotRunning) {
        if (clock.elapsed() > 20000) {
            tool.kill();
            tool.waitForFinished();
            return false;
        }
        QTest::qWait(5);
    }
    // Filled even when the exit code is not zero, but left untouched if the tool never started or
    // ran out of time.
    if (output)
        *output = QString::fromLocal8Bit(tool.readAllStandardOutput());
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

QStringList WindowAtoms(const QWidget &window, const char *property)
{
    QString text;
    if (!RunXTool("xprop", {"-id", QString::number(window.winId()), property}, &text))
        return {};
    // xprop prints no equals sign for a property that is not set, so that case also gives an empty
    // list.
    const int equals = text.indexOf('=');
    if (equals < 0)
        return {};
    QStringList atoms;
    for (const QString &atom : text.mid(equals + 1).split(',', Qt::SkipEmptyParts))
        atoms << atom.trimmed();
    return atoms;
}

QSize XWindowSize(const QWidget &window)
{
    QString text;
    RunXTool("xdotool", {"getwindowgeometry", QString::number(window.winId())}, &text);
    const QRegularExpressionMatch size = QRegularExpression("Geometry: (\\d+)x(\\d+)").match(text);
    return size.hasMatch() ? QSize(size.captured(1).toInt(), size.captured(2).toInt()) : QSize();
}

bool PressKeys(const QString &keys)
{
    return RunXTool("xdotool", {"key", "--clearmodifiers", keys});
}

bool MovePointerTo(const QPoint &global)
{
    // Not --sync: it waits for motion, and there is none when the pointer is already there.
    if (!RunXTool("xdotool", {"mousemove", QString::number(global.x()), QString::number(global.y())}))
        return false;
    QElapsedTimer clock;
    clock.start();
    // Returning only once the pointer has arrived lets a click sent next land on the target.
    while (QCursor::pos() != global) {
        if (clock.elapsed() > 5000)
            return false;
        QTest::qWait(5);
    }
    return true;
}

bool TurnWheel(const QPoint &global, int notches)
{
    if (!MovePointerTo(global))
        return false;
    // X's buttons 4 and 5 are the wheel's notches away from and towards the operator.
    const QString button = notches > 0 ? "4" : "5";
    return RunXTool("xdotool", {"click", "--repeat", QString::number(qAbs(notches)), button});
}

QRect XFrameGeometry(const QWidget &window)
{
    const QString id = QString::number(window.winId());
    QString info;
    if (!RunXTool("xwininfo", {"-id", id}, &info))
        return {};
    auto field = [&](const char *name) {
        // A field that is not found reads as 0.
        return QRegularExpression(QString("%1:\\s+(-?\\d+)").arg(name)).match(info).captured(1).toInt();
    };
    QRect frame(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
    // left, right, top, bottom; none where the window manager draws no frame.
    const QStringList extents = WindowAtoms(window, "_NET_FRAME_EXTENTS");
    // A 565x391 client at 100,100 with extents 5, 5, 20, 5 gives a 575x416 frame at 95,80.
    if (extents.size() == 4)
        frame.adjust(-extents[0].toInt(), -extents[2].toInt(), extents[1].toInt(), extents[3].toInt());
    return frame;
}

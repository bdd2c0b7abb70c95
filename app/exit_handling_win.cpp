#include "app/exit_handling.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QString>
#include <cstdlib>
#include <windows.h>

#include "serial/held_lines.h"

namespace {

QtMessageHandler toolkitHandler = nullptr;

// When the session ends, Windows ends the process as soon as WM_ENDSESSION has been answered,
// without the window's close: the lines are given back before the answer.
class SessionEnd : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        const MSG *msg = static_cast<const MSG *>(message);
        if (eventType == "windows_generic_MSG" && msg->message == WM_ENDSESSION && msg->wParam)
            restoreHeldLines();
        return false;
    }
};

// A crash: the lines first, then Windows' own handling (the error report, the end).
LONG WINAPI onUnhandledException(EXCEPTION_POINTERS *)
{
    restoreHeldLines();
    return EXCEPTION_CONTINUE_SEARCH;
}

void onToolkitMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg)
        restoreHeldLines();
    toolkitHandler(type, context, message);
}

} // namespace

void installExitHandling(QWidget &)
{
    toolkitHandler = qInstallMessageHandler(onToolkitMessage);
    std::atexit(restoreHeldLines);
    SetUnhandledExceptionFilter(onUnhandledException);
    static SessionEnd sessionEnd;
    QCoreApplication::instance()->installNativeEventFilter(&sessionEnd);
}

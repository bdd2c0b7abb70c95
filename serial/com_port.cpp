#include "serial/com_port.h"

#include "serial/exclusive_open.h"
#include "serial/held_lines.h"
#include "serial/line_io.h"
#include "serial/line_settings.h"

using namespace com_error_text;

struct TComPort::Impl {
    std::string port = kFirstPortName;
    NativeLine line = kNoLine;  // the device, while the line is up
    bool connected = false;     // the program's, from Open to Close, also once the line is lost
    int lostCode = 0;           // why the line was lost; 0 while it is up or closed
    LineSettings before{};      // the device's settings before Open
    std::vector<std::function<void(bool)>> listeners;

    bool lineUp() const { return line != kNoLine; }

    void notify(bool up)
    {
        auto toCall = listeners;
        for (auto &listener : toCall) {
            // A listener may itself open or close the port; the rest then hear only the news
            // that is still true.
            if (lineUp() != up)
                return;
            listener(up);
        }
    }

    void release(bool restore)
    {
        if (restore)
            restoreLineSettings(line, before);
        // Only now: an ending process whose owner of the port never runs again still gives
        // the line its settings back, also in the middle of this.
        letGoOfLine(line);
        releaseLine(line);
        line = kNoLine;
    }

    // A device that is gone cannot come back on this handle; letting go of it at once lets a
    // replugged adapter get its old name back and shows the loss to every listener.
    [[noreturn]] void fail(const char *text, int code)
    {
        if (deviceGone(code) && lineUp()) {
            release(false);
            lostCode = code;
            notify(false);
        }
        throw EComPort(text, code);
    }

    // A closed port fails as a handle that is not open; a lost line fails again as it was
    // lost, so that every tick after the loss says the same.
    void requireLine(const char *text)
    {
        if (!lineUp())
            fail(text, connected ? lostCode : kNotOpenCode);
    }
};

TComPort::TComPort() : impl_(std::make_unique<Impl>()) {}

TComPort::~TComPort()
{
    // The owner's listeners may already be gone at this point, so nobody is told.
    if (impl_->lineUp())
        impl_->release(true);
}

const std::string &TComPort::Port() const noexcept
{
    return impl_->port;
}

void TComPort::setPort(const std::string &name)
{
    if (name == impl_->port)
        return;
    if (!Connected()) {
        impl_->port = name;
        return;
    }
    Close();
    impl_->port = name;
    Open();
}

void TComPort::Open()
{
    if (Connected())
        return;
    NativeLine line = openExclusive(devicePath(impl_->port));
    try {
        impl_->before = applyLineSettings(line);
    } catch (...) {
        releaseLine(line);
        throw;
    }
    holdLine(line, impl_->before);
    impl_->line = line;
    impl_->connected = true;
    impl_->lostCode = 0;
    impl_->notify(true);
    // A listener may have closed the port again; the read then fails on the closed port.
    if (int code = readModemStatus(impl_->line))
        impl_->fail(kModemStatus, code);
}

void TComPort::Close()
{
    if (!Connected())
        return;
    if (!impl_->lineUp()) {
        // The device went away before: nothing is left to abandon or give back, and the
        // listeners heard of the line going down then.
        impl_->connected = false;
        impl_->lostCode = 0;
        return;
    }
    bool gone = false;
    if (int code = purgeLine(impl_->line)) {
        // A device that is gone has no transfers left to abandon: closing still succeeds.
        if (!deviceGone(code))
            throw EComPort(kPurge, code);
        gone = true;
    }
    impl_->release(!gone);
    impl_->connected = false;
    impl_->lostCode = 0;
    impl_->notify(false);
}

bool TComPort::Connected() const noexcept
{
    return impl_->connected;
}

bool TComPort::isLineLost() const noexcept
{
    return impl_->connected && !impl_->lineUp();
}

void TComPort::WriteStr(const std::string &text)
{
    impl_->requireLine(kWrite);
    if (int code = writeLine(impl_->line, text))
        impl_->fail(kWrite, code);
}

int TComPort::InputCount()
{
    impl_->requireLine(kCount);
    int waiting = 0;
    if (int code = countWaiting(impl_->line, waiting))
        impl_->fail(kCount, code);
    return waiting;
}

int TComPort::ReadStr(std::string &text, int count)
{
    text.clear();
    impl_->requireLine(kRead);
    if (count <= 0)
        return 0;
    std::string received(static_cast<std::size_t>(count), '\0');
    int got = 0;
    if (int code = readLine(impl_->line, received.data(), count, got))
        impl_->fail(kRead, code);
    received.resize(static_cast<std::size_t>(got));
    text = std::move(received);
    return got;
}

void TComPort::addConnectionListener(std::function<void(bool connected)> listener)
{
    impl_->listeners.push_back(std::move(listener));
}

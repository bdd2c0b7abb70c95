// The window as a native Wayland client, put in the maximised or full-screen state or resized
// the ways a compositor does it: asked for by Qt's own title bar, or imposed by the
// compositor's own keys and scripts (COMPOSITOR_IMPOSES); where the compositor puts a box,
// where it tells that (COMPOSITOR_PLACES); and the operator's way out of a pulled line with the
// compositor's own pointer, where it has one to drive (COMPOSITOR_CLICKS).
// A compositor ends a client that commits a frame of another size than the one such a state
// gave it, so a fault here ends the whole test program.
#include "form_fixture.h"

#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <optional>
#include <stdexcept>

#include "app/fixed_frame.h"
#include "app/timer.h"
#include "display/chart.h"

namespace {

const QSize kFormSize(565, 391);

// Runs `command` in a shell with PID set to this program's, and the `variables` given, while the
// window goes on; what it printed, or nothing when it failed.
std::optional<QByteArray> RunAboutThisProgram(const QString &command, const QList<QPair<QString, QString>> &variables = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PID", QString::number(QCoreApplication::applicationPid()));
    for (const auto &[name, value] : variables)
        environment.insert(name, value);
    QProcess shell;
    shell.setProcessEnvironment(environment);
    shell.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    shell.start("sh", {"-c", command});
    if (!shell.waitForStarted(5000))
        return std::nullopt;
    while (shell.state() != QProcess::NotRunning)
        QTest::qWait(5);
    if (shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0)
        return std::nullopt;
    return shell.readAllStandardOutput();
}

// What the compositor itself does to the window, as its keys and scripts do: the lines of
// COMPOSITOR_IMPOSES, each run about this program. False when one fails.
bool ImposeAsTheCompositorDoes()
{
    const QStringList commands = qEnvironmentVariable("COMPOSITOR_IMPOSES").split('\n', Qt::SkipEmptyParts);
    for (const QString &command : commands) {
        if (!RunAboutThisProgram(command))
            return false;
        QTest::qWait(500);
    }
    return true;
}

// Where the compositor has put this program's windows, as COMPOSITOR_PLACES prints them: a
// line "x y width height" for each window's frame, oldest first.
QList<QRect> PlacesOfTheWindows()
{
    QList<QRect> places;
    const std::optional<QByteArray> printed = RunAboutThisProgram(qEnvironmentVariable("COMPOSITOR_PLACES"));
    for (const QByteArray &line : printed.value_or(QByteArray()).split('\n')) {
        const QList<QByteArray> numbers = line.simplified().split(' ');
        if (numbers.size() == 4)
            places.append(QRect(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt()));
    }
    return places;
}

// The newest of `places` that has the size of `window`'s frame.
std::optional<QRect> PlaceOf(const QWidget &window, const QList<QRect> &places)
{
    for (auto place = places.rbegin(); place != places.rend(); ++place)
        if (place->size() == window.frameGeometry().size())
            return *place;
    return std::nullopt;
}

// Back in the normal state at its own size, and still painting: the compositor checks every
// commit.
void ExpectBackAtItsOwnSize(QWidget &window, QSize own)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.windowState() == Qt::WindowNoState && window.size() == own; }, 5000))
        << "state " << int(window.windowState()) << ", size " << window.width() << "x" << window.height();
    for (int repaint = 0; repaint < 3; ++repaint) {
        window.repaint();
        QTest::qWait(100);
    }
    // Nothing of the refusal keeps running.
    for (const FixedFrame *frame : window.findChildren<FixedFrame *>(Qt::FindDirectChildrenOnly))
        for (const QTimer *timer : frame->findChildren<QTimer *>())
            EXPECT_FALSE(timer->isActive());
}

// Asks `widget` to lay itself out again each time it is resized to another size than `own`.
class RelayoutWhenResized : public QObject {
public:
    RelayoutWhenResized(QWidget &widget, QSize own) : widget_(widget), own_(own) { widget.installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &widget_ && event->type() == QEvent::Resize && widget_.size() != own_)
            QCoreApplication::postEvent(&widget_, new QEvent(QEvent::LayoutRequest));
        return false;
    }

private:
    QWidget &widget_;
    const QSize own_;
};

// Clicks the middle of `widget` with the compositor's own pointer, as a person does: the command
// COMPOSITOR_CLICKS, with X and Y set to that point in the compositor's space. False when the
// compositor does not tell where the widget's window is, or the click fails.
bool ClickAsAPersonDoes(const QWidget &widget)
{
    const QWidget &window = *widget.window();
    std::optional<QRect> place;
    if (!QTest::qWaitFor([&] { return (place = PlaceOf(window, PlacesOfTheWindows())).has_value(); }, 3000))
        return false;
    const QPoint point = place->topLeft() + (window.geometry().topLeft() - window.frameGeometry().topLeft()) +
                         widget.mapTo(&window, widget.rect().center());
    return RunAboutThisProgram(qEnvironmentVariable("COMPOSITOR_CLICKS"),
                               {{"X", QString::number(point.x())}, {"Y", QString::number(point.y())}})
        .has_value();
}

// Counts the boxes that are done with, whichever they are: a box closed goes (the boxes are
// deleted on close), where one only hidden and shown again stays.
class BoxesClosed : public QObject {
public:
    BoxesClosed() { qApp->installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (auto *box = qobject_cast<QMessageBox *>(watched); box && event->type() == QEvent::Show && !seen_.contains(box)) {
            seen_.insert(box);
            connect(box, &QObject::destroyed, this, [this, box] { seen_.remove(box); ++count; });
        }
        return false;
    }

    int count = 0;

private:
    QSet<QObject *> seen_;
};

} // namespace

TEST_F(FormTest, OnWaylandMaximiseAndFullScreenLeaveTheWindowAtItsOwnSize)
{
    ASSERT_EQ(QGuiApplication::platformName(), "wayland");
    ASSERT_NE(form->windowHandle(), nullptr);
    // What Qt's title bar asks for, and what the compositor does by itself; twice, and while
    // polling, the chart repainting with every tick.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (Qt::WindowState state : {Qt::WindowMaximized, Qt::WindowFullScreen}) {
            form->windowHandle()->setWindowStates(state);
            ASSERT_NO_FATAL_FAILURE(ExpectBackAtItsOwnSize(*form, kFormSize));
        }
        ASSERT_TRUE(ImposeAsTheCompositorDoes());
        ASSERT_NO_FATAL_FAILURE(ExpectBackAtItsOwnSize(*form, kFormSize));
        if (round == 0) {
            ASSERT_NO_FATAL_FAILURE(StartPolling());
            ASSERT_TRUE(QTest::qWaitFor([&] { return form->SeriesNap->Count() > 0; }, 5000));
        }
    }
    const int points = form->SeriesNap->Count();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->SeriesNap->Count() > points; }, 5000));
}

TEST_F(FormTest, OnWaylandTheErrorBoxSurvivesMaximiseToo)
{
    setErrorBoxPresenter(showErrorBox);
    dispatch([] { throw std::runtime_error("There is no default printer"); });
    ASSERT_TRUE(QTest::qWaitFor([] { return VisibleErrorBoxes().size() == 1; }, 3000));
    QMessageBox *box = VisibleErrorBoxes()[0];
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    // Its parent is the window, which the compositor is told (a transient parent).
    ASSERT_NE(box->windowHandle(), nullptr);
    EXPECT_EQ(box->windowHandle()->transientParent(), form->windowHandle());
    const QSize own = box->size();
    // A box lays itself out again whenever it likes, fixing its size as it does: here at once
    // whenever the compositor's state gives it another size.
    RelayoutWhenResized relayout(*box, own);
    box->windowHandle()->setWindowStates(Qt::WindowMaximized);
    ASSERT_NO_FATAL_FAILURE(ExpectBackAtItsOwnSize(*box, own));
    ASSERT_TRUE(ImposeAsTheCompositorDoes());
    ASSERT_NO_FATAL_FAILURE(ExpectBackAtItsOwnSize(*box, own));
    box->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(QTest::qWaitFor([] { return VisibleErrorBoxes().isEmpty(); }, 3000));
}

// Where the compositor can be told that the box is the window's modal dialog, it opens over
// the window, not beside or below it; and again when shown anew, on the new surface Qt makes
// for it then.
TEST_F(FormTest, OnWaylandAnErrorBoxOpensOverItsWindow)
{
    if (qEnvironmentVariableIsEmpty("COMPOSITOR_PLACES"))
        GTEST_SKIP() << "this compositor tells nobody where its windows are";
    // What the compositor tells may hold windows already gone (earlier tests' boxes, and this
    // box's earlier showing), before the new ones.
    qsizetype earlier = PlacesOfTheWindows().size();
    setErrorBoxPresenter(showErrorBox);
    dispatch([] { throw std::runtime_error("There is no default printer"); });
    ASSERT_TRUE(QTest::qWaitFor([] { return VisibleErrorBoxes().size() == 1; }, 3000));
    QMessageBox *box = VisibleErrorBoxes()[0];
    for (const char *showing : {"first shown", "shown anew"}) {
        SCOPED_TRACE(showing);
        if (showing != std::string("first shown")) {
            box->hide();
            earlier = PlacesOfTheWindows().size();
            box->show();
        }
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        std::optional<QRect> window, boxPlace;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const QList<QRect> places = PlacesOfTheWindows();
            window = PlaceOf(*form, places);
            boxPlace = PlaceOf(*box, places.mid(earlier));
            return window && boxPlace;
        }, 5000)) << "the compositor has no window of the sizes " << form->frameGeometry().width() << "x"
                  << form->frameGeometry().height() << " and " << box->frameGeometry().width() << "x"
                  << box->frameGeometry().height();
        if (window && boxPlace) {
            EXPECT_TRUE(window->contains(boxPlace->center()))
                << "the box's frame at " << boxPlace->x() << "," << boxPlace->y() << " " << boxPlace->width() << "x"
                << boxPlace->height() << ", the window's at " << window->x() << "," << window->y() << " "
                << window->width() << "x" << window->height();
        }
    }
    box->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(QTest::qWaitFor([] { return VisibleErrorBoxes().isEmpty(); }, 3000));
}

// The line pulled while polling at "1 sek.", however it drops, and the operator's own clicks: one
// on the window while its box is up leaves the box above it, where OK takes the next; then,
// after two and a half seconds of pointer travel while the ticks go on failing, "Close" closes
// the port.
TEST_F(FormTest, OnWaylandTheOperatorsOwnClicksGetPastAPulledLine)
{
    if (qEnvironmentVariableIsEmpty("COMPOSITOR_CLICKS") || qEnvironmentVariableIsEmpty("COMPOSITOR_PLACES"))
        GTEST_SKIP() << "no pointer of this compositor's to click with";
    setErrorBoxPresenter(showErrorBox);
    BoxesClosed closed;
    for (bool inTheAnswerWait : {true, false}) {
        SCOPED_TRACE(inTheAnswerWait ? "during the answer wait" : "between ticks");
        supply = MakeSupply();
        QFile::remove(supplyPort);
        ASSERT_TRUE(QFile::link(QString::fromStdString(supply->SlavePath()), supplyPort));
        ASSERT_NO_FATAL_FAILURE(StartPolling());
        if (inTheAnswerWait)
            supply->SetAnswers(HangUpInTheAnswerWait());
        else
            supply->HangUp();
        ASSERT_TRUE(QTest::qWaitFor([] { return !VisibleErrorBoxes().isEmpty(); }, 5000));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(VisibleErrorBoxes().back()));
        // Away from the box, which the compositor may have put over the window's middle.
        ASSERT_TRUE(ClickAsAPersonDoes(*form->GroupBox1));
        // OK on the box, and on the next tick's if it came before the click: the next tick's
        // may open over the first's OK while the pointer goes there, and take the click.
        while (!VisibleErrorBoxes().isEmpty()) {
            const QPointer<QMessageBox> box = VisibleErrorBoxes().back();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
            const int closedBefore = closed.count;
            ASSERT_TRUE(ClickAsAPersonDoes(*box->button(QMessageBox::Ok)));
            ASSERT_TRUE(QTest::qWaitFor([&] { return closed.count > closedBefore; }, 3000))
                << "OK took no click: " << (box ? box->text().toStdString() : "");
        }
        QTest::qWait(2500);
        ASSERT_TRUE(ClickAsAPersonDoes(*form->ButtonOpen));
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->ButtonOpen->text() == "Open"; }, 3000))
            << VisibleErrorBoxes().size() << " boxes up";
        EXPECT_FALSE(form->ComPort.Connected());
        EXPECT_FALSE(form->Timer->isEnabled());
        for (QMessageBox *shown : VisibleErrorBoxes())
            shown->button(QMessageBox::Ok)->click();
        ASSERT_TRUE(QTest::qWaitFor([] { return VisibleErrorBoxes().isEmpty(); }, 3000));
    }
}

// The native window goes and another comes while the window is in a refused state (a change of
// its flags makes Qt build it anew): nothing goes on with the old one, and the new one is held
// as the first was.
TEST(FixedFrameOnWayland, ANativeWindowBuiltAnewMidwayIsHeldInTurn)
{
    QWidget window;
    window.resize(300, 200);
    giveDialogBorder(window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.windowHandle()->setWindowStates(Qt::WindowMaximized);
    window.setWindowFlag(Qt::WindowStaysOnTopHint);
    // Shown anew in the normal state: a compositor that honours the limits (kwin) would not
    // let it leave a maximised state it was built in.
    window.setWindowState(Qt::WindowNoState);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(1000);
    ASSERT_NO_FATAL_FAILURE(ExpectBackAtItsOwnSize(window, QSize(300, 200)));
    window.windowHandle()->setWindowStates(Qt::WindowFullScreen);
    ASSERT_NO_FATAL_FAILURE(ExpectBackAtItsOwnSize(window, QSize(300, 200)));
}

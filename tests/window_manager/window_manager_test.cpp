// The window under a window manager (icewm, openbox), reached the way the operator reaches
// it: keys, pointer and wheel through the X server, and the window manager's own keys and
// requests.
#include "form_fixture.h"

#include <QAbstractItemView>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QToolTip>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <stdexcept>

#include "acquisition/reading_series.h"
#include "app/com_combo_box.h"
#include "app/combo_box.h"
#include "app/fixed_frame.h"
#include "app/timer.h"
#include "display/chart.h"
#include "x_tools.h"

namespace {

const QSize kFormSize(565, 391);

QPoint CentreOf(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

} // namespace

class WindowManagerTest : public FormTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FormTest::SetUp());
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        // The window manager has taken the window on once it says what the frame offers.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !WindowAtoms(*form, "_NET_WM_ALLOWED_ACTIONS").isEmpty(); }, 5000));
    }

    void Focus(QWidget *control)
    {
        control->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([control] { return control->hasFocus(); }, 2000));
    }

    bool AtItsOwnSize()
    {
        const QStringList state = WindowAtoms(*form, "_NET_WM_STATE");
        return form->size() == kFormSize && XWindowSize(*form) == kFormSize &&
               form->windowState() == Qt::WindowNoState &&
               !state.contains("_NET_WM_STATE_FULLSCREEN") &&
               !state.contains("_NET_WM_STATE_MAXIMIZED_VERT") &&
               !state.contains("_NET_WM_STATE_MAXIMIZED_HORZ");
    }
};

TEST_F(WindowManagerTest, TheFrameCannotBeResizedMaximisedOrMadeFullScreen)
{
    const QStringList allowed = WindowAtoms(*form, "_NET_WM_ALLOWED_ACTIONS");
    EXPECT_TRUE(allowed.contains("_NET_WM_ACTION_MOVE")) << allowed.join(' ').toStdString();
    EXPECT_TRUE(allowed.contains("_NET_WM_ACTION_CLOSE")) << allowed.join(' ').toStdString();
    for (const char *action : {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                               "_NET_WM_ACTION_MAXIMIZE_VERT"})
        EXPECT_FALSE(allowed.contains(action)) << action;

    const QString id = QString::number(form->winId());
    const struct {
        const char *name;
        QString program;
        QStringList arguments;
    } attempts[] = {
        {"icewm's full-screen key", "xdotool", {"key", "--clearmodifiers", "alt+F11"}},
        {"icewm's maximise key", "xdotool", {"key", "--clearmodifiers", "alt+F10"}},
        {"icewm's vertical maximise key", "xdotool", {"key", "--clearmodifiers", "alt+shift+F10"}},
        {"a full-screen request", "wmctrl", {"-i", "-r", id, "-b", "add,fullscreen"}},
        {"a maximise request", "wmctrl", {"-i", "-r", id, "-b", "add,maximized_vert,maximized_horz"}},
        {"a resize request", "xdotool", {"windowsize", id, "800", "600"}},
    };
    const QPoint place = XFrameGeometry(*form).topLeft();
    for (const auto &attempt : attempts) {
        SCOPED_TRACE(attempt.name);
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        ASSERT_TRUE(RunXTool(attempt.program, attempt.arguments));
        // Give the window manager time to act, then the window must be as the form made it.
        QTest::qWait(500);
        EXPECT_TRUE(QTest::qWaitFor([&] { return AtItsOwnSize(); }, 4000))
            << "size " << XWindowSize(*form).width() << "x" << XWindowSize(*form).height() << ", state "
            << WindowAtoms(*form, "_NET_WM_STATE").join(' ').toStdString();
        // Refused in place: the window is where it was, not where the full screen begins.
        QPoint at;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (at = XFrameGeometry(*form).topLeft()) == place; }, 4000))
            << "frame at " << at.x() << "," << at.y() << ", not " << place.x() << "," << place.y();
    }
    EXPECT_TRUE(boxes.empty()) << BoxTexts().join('\n').toStdString();
}

TEST_F(WindowManagerTest, ReturnAndKeypadEnterClickTheFocusedButton)
{
    // No print server answers here, so "Print" reports that there is no default printer.
    setenv("CUPS_SERVER", dir.filePath("no-cupsd.sock").toLocal8Bit().constData(), 1);
    ASSERT_NO_FATAL_FAILURE(PickPort(supplyPort));
    for (const char *key : {"Return", "KP_Enter"}) {
        SCOPED_TRACE(key);
        boxes.clear();
        ASSERT_NO_FATAL_FAILURE(Focus(form->ButtonOpen));
        ASSERT_TRUE(PressKeys(key));
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->ButtonOpen->text() == "Close"; }, 3000));
        EXPECT_TRUE(form->ComPort.Connected());
        EXPECT_TRUE(form->ComboBoxTime->isEnabled());

        form->SeriesNap->AddY(12.34, "", clGreen);
        form->SeriesPrad->AddY(0.52, "", clRed);
        ASSERT_NO_FATAL_FAILURE(Focus(form->ButtonClear));
        ASSERT_TRUE(PressKeys(key));
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->SeriesNap->Count() == 0; }, 3000));
        EXPECT_EQ(form->SeriesPrad->Count(), 0);

        ASSERT_NO_FATAL_FAILURE(Focus(form->ButtonPrint));
        ASSERT_TRUE(PressKeys(key));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.empty(); }, 3000));
        EXPECT_EQ(BoxTexts(), QStringList{"There is no default printer."});

        ASSERT_NO_FATAL_FAILURE(Focus(form->ButtonOpen));
        ASSERT_TRUE(PressKeys(key));
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->ButtonOpen->text() == "Open"; }, 3000));
        EXPECT_FALSE(form->ComPort.Connected());
        EXPECT_FALSE(form->ComboBoxTime->isEnabled());
    }
}

TEST_F(WindowManagerTest, TheWheelOverAPickerWithoutTheFocusChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartPolling());
    const std::string port = form->ComPort.Port();
    const int portIndex = form->ComComboBox->currentIndex();
    ASSERT_NO_FATAL_FAILURE(Focus(form->ButtonOpen));

    for (QWidget *picker : {static_cast<QWidget *>(form->ComComboBox), static_cast<QWidget *>(form->ComboBoxTime)}) {
        ASSERT_TRUE(TurnWheel(CentreOf(picker), -1));
        ASSERT_TRUE(TurnWheel(CentreOf(picker), 1));
        QTest::qWait(300);
        EXPECT_FALSE(picker->hasFocus());
    }
    EXPECT_EQ(form->ComComboBox->currentIndex(), portIndex);
    EXPECT_EQ(form->ComPort.Port(), port);
    EXPECT_TRUE(form->ComPort.Connected());
    EXPECT_EQ(form->ComboBoxTime->currentText(), "1 sek.");
    EXPECT_EQ(form->Timer->interval(), 1000);

    // The same turn reaches a picker that has the focus: one notch down is "10 sek.".
    ASSERT_NO_FATAL_FAILURE(Focus(form->ComboBoxTime));
    ASSERT_TRUE(TurnWheel(CentreOf(form->ComboBoxTime), -1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->ComboBoxTime->currentText() == "10 sek."; }, 3000));
    EXPECT_EQ(form->Timer->interval(), 10000);
    EXPECT_TRUE(boxes.empty()) << BoxTexts().join('\n').toStdString();
}

TEST_F(WindowManagerTest, ThePortPickerTellsPortsApartAndNamesThemInFull)
{
    QImage shown[2];
    const QString ports[2] = {supplyPort, otherSupplyPort};
    for (int i = 0; i < 2; ++i) {
        ASSERT_NO_FATAL_FAILURE(PickPort(ports[i]));
        shown[i] = form->ComComboBox->grab().toImage();
    }
    EXPECT_NE(shown[0], shown[1]) << "both names look the same in the box";

    // Resting the pointer on the picker shows the full name of the port picked.
    ASSERT_TRUE(MovePointerTo(CentreOf(form->ComComboBox)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QToolTip::isVisible() && QToolTip::text() == otherSupplyPort; }, 5000))
        << QToolTip::text().toStdString();

    // A click opens the list as wide as its longest name.
    ASSERT_TRUE(RunXTool("xdotool", {"click", "1"}));
    QAbstractItemView *list = form->ComComboBox->view();
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->isVisible(); }, 3000));
    for (int index = 0; index < form->ComComboBox->count(); ++index) {
        const QString name = form->ComComboBox->itemText(index);
        EXPECT_GE(list->viewport()->width(), list->fontMetrics().horizontalAdvance(name) + 2)
            << name.toStdString();
    }
    ASSERT_TRUE(PressKeys("Escape"));
    EXPECT_TRUE(QTest::qWaitFor([list] { return !list->isVisible(); }, 3000));
    EXPECT_TRUE(boxes.empty()) << BoxTexts().join('\n').toStdString();
}

// A window manager may maximise a window before it has ever framed it (here because the
// window asks to start so): it comes back to its own size and state, on the screen.
TEST_F(WindowManagerTest, AWindowMaximisedBeforeItsFirstFrameComesBack)
{
    QWidget window;
    window.resize(300, 200);
    giveDialogBorder(window);
    window.move(200, 150);
    window.setWindowState(Qt::WindowMaximized);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QStringList state = WindowAtoms(window, "_NET_WM_STATE");
        return window.windowState() == Qt::WindowNoState && window.size() == QSize(300, 200) &&
               XWindowSize(window) == QSize(300, 200) && !state.contains("_NET_WM_STATE_MAXIMIZED_VERT");
    }, 5000)) << "size " << XWindowSize(window).width() << "x" << XWindowSize(window).height();
    QRect frame;
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->screen()->geometry().contains(frame = XFrameGeometry(window)); }, 3000))
        << "frame at " << frame.x() << "," << frame.y();
}

TEST_F(WindowManagerTest, TheTaskbarMinimisesAndRestoresTheWindow)
{
    EXPECT_TRUE(WindowAtoms(*form, "_NET_WM_ALLOWED_ACTIONS").contains("_NET_WM_ACTION_MINIMIZE"));
    const QPoint place = XFrameGeometry(*form).topLeft();
    const QString id = QString::number(form->winId());
    // What a taskbar button sends: the ICCCM request to iconify, then activation.
    ASSERT_TRUE(RunXTool("xdotool", {"windowminimize", id}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return WindowAtoms(*form, "_NET_WM_STATE").contains("_NET_WM_STATE_HIDDEN"); }, 5000))
        << WindowAtoms(*form, "_NET_WM_STATE").join(' ').toStdString();
    ASSERT_TRUE(RunXTool("wmctrl", {"-i", "-a", id}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !WindowAtoms(*form, "_NET_WM_STATE").contains("_NET_WM_STATE_HIDDEN") &&
                                             form->isVisible() && !form->isMinimized(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return AtItsOwnSize() && XFrameGeometry(*form).topLeft() == place; }, 4000));
}

TEST_F(WindowManagerTest, TheWindowStartsWhereItFitsTheScreen)
{
    const QRect area = form->screen()->availableGeometry();
    // The frame as the window manager drew it: Qt may not have heard of it where the window
    // did not move when it was framed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return XFrameGeometry(*form).size() != form->size(); }, 5000));
    // Along each axis the frame stands where the form puts it wherever it fits there (at
    // 800x600 that is 104 from the top: 104 + 428 < 600), at the area's edge where not. icewm
    // may leave its outer border's 2 pixels over the edge, placing the frame by its gravity.
    QRect frame;
    const auto fitted = [&] {
        frame = XFrameGeometry(*form);
        const QPoint place(std::min(329, area.right() + 1 - frame.width()), std::min(104, area.bottom() + 1 - frame.height()));
        return std::abs(frame.x() - place.x()) <= 2 && std::abs(frame.y() - place.y()) <= 2;
    };
    EXPECT_TRUE(QTest::qWaitFor(fitted, 4000))
        << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height() << " in "
        << area.width() << "x" << area.height();
}

// The window manager's stacking order of the program's windows, bottom to top.
QList<qulonglong> Stacking()
{
    QString text;
    RunXTool("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"}, &text);
    QList<qulonglong> order;
    for (const QString &id : text.mid(text.indexOf('#') + 1).split(',', Qt::SkipEmptyParts))
        order << id.trimmed().toULongLong(nullptr, 16);
    return order;
}

bool StackedAbove(const QWidget &upper, const QWidget &lower)
{
    const QList<qulonglong> order = Stacking();
    const qsizetype upperAt = order.indexOf(upper.winId()), lowerAt = order.indexOf(lower.winId());
    return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
}

TEST_F(WindowManagerTest, ErrorBoxesBelongToTheWindowAndNeverLieOnOneAnother)
{
    setErrorBoxPresenter(showErrorBox);
    dispatch([] { throw std::runtime_error("There is no default printer"); });
    dispatch([] { throw std::runtime_error("Floating point overflow"); });
    // Short texts: on an 800x600 screen a wide third box would stand at the screen's edge.
    dispatch([] { throw std::runtime_error("Unable to open com port"); });
    ASSERT_TRUE(QTest::qWaitFor([] { return VisibleErrorBoxes().size() == 3; }, 3000));
    const QRect window = XFrameGeometry(*form);
    const QStringList extents = WindowAtoms(*form, "_NET_FRAME_EXTENTS");  // left, right, top, bottom
    const int titleBar = extents.size() == 4 ? extents[2].toInt() : 0;
    QList<QRect> frames;
    for (QMessageBox *box : VisibleErrorBoxes()) {
        SCOPED_TRACE(box->text().toStdString());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        QString transient;
        ASSERT_TRUE(RunXTool("xprop", {"-id", QString::number(box->winId()), "WM_TRANSIENT_FOR"}, &transient));
        EXPECT_TRUE(transient.contains(QString::asprintf("0x%llx", static_cast<unsigned long long>(form->winId()))))
            << transient.toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return StackedAbove(*box, *form); }, 2000));
        // Over the window.
        QRect frame;
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.contains((frame = XFrameGeometry(*box)).center()); }, 3000))
            << "box at " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
            << ", window at " << window.x() << "," << window.y() << " " << window.width() << "x" << window.height();
        frames << frame;
    }
    // Each further box lower and further right than the others by more than a title bar, so
    // that no box covers another's text.
    for (const QRect &one : frames)
        for (const QRect &other : frames)
            if (one.topLeft() != other.topLeft() || &one == &other)
                EXPECT_TRUE(&one == &other || (std::abs(one.x() - other.x()) >= titleBar + 24 &&
                                               std::abs(one.y() - other.y()) >= titleBar + 24 &&
                                               (one.x() - other.x() > 0) == (one.y() - other.y() > 0)))
                    << one.x() << "," << one.y() << " and " << other.x() << "," << other.y();
            else
                ADD_FAILURE() << "two boxes at " << one.x() << "," << one.y();
    // A click on the window raises it, but not over its boxes.
    ASSERT_TRUE(MovePointerTo(CentreOf(form->Chart)));
    ASSERT_TRUE(RunXTool("xdotool", {"click", "1"}));
    QTest::qWait(300);
    for (QMessageBox *box : VisibleErrorBoxes())
        EXPECT_TRUE(QTest::qWaitFor([&] { return StackedAbove(*box, *form); }, 2000)) << box->text().toStdString();
    // Their OK buttons work where they are, the last box's first.
    for (const char *text : {"Unable to open com port.", "Floating point overflow.",
                             "There is no default printer."}) {
        SCOPED_TRACE(text);
        QPointer<QMessageBox> box;
        for (QMessageBox *shown : VisibleErrorBoxes())
            if (shown->text() == text)
                box = shown;
        ASSERT_TRUE(box);
        ASSERT_TRUE(MovePointerTo(CentreOf(box->button(QMessageBox::Ok))));
        ASSERT_TRUE(RunXTool("xdotool", {"click", "1"}));
        EXPECT_TRUE(QTest::qWaitFor([box] { return !box || !box->isVisible(); }, 3000));
    }
    EXPECT_TRUE(QTest::qWaitFor([] { return VisibleErrorBoxes().isEmpty(); }, 3000));
}

// At "1 sek." a failure repeats with every tick; an operator who clicks OK and then takes two
// and a half seconds to reach "Close" closes the port: no box stands in the way meanwhile.
TEST_F(WindowManagerTest, AfterOkTheOperatorReachesCloseAtAPersonsPace)
{
    setErrorBoxPresenter(showErrorBox);
    const struct {
        const char *name;
        std::function<void(FarEnd &)> fail;
    } failures[] = {
        // The first tick fails in WriteFile, and so does every later one.
        {"a line lost between ticks", [](FarEnd &supply) { supply.HangUp(); }},
        // The first tick fails in ClearCommError, every later one in WriteFile.
        {"a line lost during the answer wait",
         [](FarEnd &supply) { supply.SetAnswers(HangUpInTheAnswerWait()); }},
        {"a reading beyond single precision", [](FarEnd &supply) { supply.SetAnswers(ByQuery({"", "U1E39_V\r", "I0.52_A\r"})); }},
    };
    for (const auto &failure : failures) {
        SCOPED_TRACE(failure.name);
        supply = MakeSupply();
        QFile::remove(supplyPort);
        ASSERT_TRUE(QFile::link(QString::fromStdString(supply->SlavePath()), supplyPort));
        ASSERT_NO_FATAL_FAILURE(StartPolling());
        failure.fail(*supply);
        ASSERT_TRUE(QTest::qWaitFor([] { return VisibleErrorBoxes().size() == 1; }, 5000));
        // OK on the box, and on the next tick's if it came before the click.
        while (!VisibleErrorBoxes().isEmpty()) {
            const QPointer<QMessageBox> box = VisibleErrorBoxes().back();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
            ASSERT_TRUE(MovePointerTo(CentreOf(box->button(QMessageBox::Ok))));
            ASSERT_TRUE(RunXTool("xdotool", {"click", "1"}));
            ASSERT_TRUE(QTest::qWaitFor([box] { return !box || !box->isVisible(); }, 3000));
        }

        // The operator's way to the button, at a person's pace, while the ticks go on.
        QTest::qWait(2500);
        ASSERT_TRUE(MovePointerTo(CentreOf(form->ButtonOpen)));
        ASSERT_TRUE(RunXTool("xdotool", {"click", "1"}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->ButtonOpen->text() == "Open"; }, 3000));
        EXPECT_FALSE(form->ComPort.Connected());
        EXPECT_FALSE(form->Timer->isEnabled());
        for (QMessageBox *shown : VisibleErrorBoxes())
            shown->button(QMessageBox::Ok)->click();
        ASSERT_TRUE(QTest::qWaitFor([] { return VisibleErrorBoxes().isEmpty(); }, 3000));
    }
}

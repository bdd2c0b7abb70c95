// The window as a native Wayland client, asked to maximise the way Qt's own title bar asks
// when its maximise button is clicked. A compositor that grants it ends a client whose
// surface does not take the maximised size, so a fault here ends the whole test program.
#include "form_fixture.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QTest>
#include <QWindow>
#include <stdexcept>

namespace {

const QSize kFormSize(565, 391);

// What Qt's title bar does on a click on its maximise button; then the window must be back in
// its normal state at its own size, and still alive after further repaints.
void MaximiseAsTheTitleBarDoes(QWidget &window, QSize own)
{
    ASSERT_NE(window.windowHandle(), nullptr);
    window.windowHandle()->setWindowStates(Qt::WindowMaximized);
    // The compositor grants it: for a moment the window has the maximised size.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.size() != own; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.windowState() == Qt::WindowNoState && window.size() == own &&
                                           window.minimumSize() == window.maximumSize(); }, 5000))
        << "state " << int(window.windowState()) << ", size " << window.width() << "x" << window.height();
    // A repaint or two more: the compositor checks every commit.
    for (int repaint = 0; repaint < 3; ++repaint) {
        window.repaint();
        QTest::qWait(100);
    }
}

} // namespace

TEST_F(FormTest, OnWaylandMaximiseLeavesTheWindowAtItsOwnSize)
{
    ASSERT_EQ(QGuiApplication::platformName(), "wayland");
    ASSERT_NO_FATAL_FAILURE(MaximiseAsTheTitleBarDoes(*form, kFormSize));

    // Twice, and while polling, the chart repainting with every tick.
    ASSERT_NO_FATAL_FAILURE(StartPolling());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->SeriesNap->Count() > 0; }, 5000));
    ASSERT_NO_FATAL_FAILURE(MaximiseAsTheTitleBarDoes(*form, kFormSize));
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
    ASSERT_NO_FATAL_FAILURE(MaximiseAsTheTitleBarDoes(*box, box->size()));
    box->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(QTest::qWaitFor([] { return VisibleErrorBoxes().isEmpty(); }, 3000));
}

// Opening and closing the connection, and closing the window.
#include "form_fixture.h"

#include <QTest>
#include <QTimer>
#include <QPushButton>
#include <chrono>
#include <thread>

#include "app/com_combo_box.h"
#include "app/combo_box.h"
#include "app/timer.h"
#include "display/chart.h"

TEST_F(FormTest, OpenSendsTheGreetingAndEnablesTheIntervalPickerWithoutPolling)
{
    ASSERT_NO_FATAL_FAILURE(PickPort(supplyPort));
    EXPECT_EQ(form->ComPort.Port(), supplyPort.toStdString());
    EXPECT_FALSE(form->ComPort.Connected());

    ClickOpen();
    EXPECT_TRUE(form->ComPort.Connected());
    EXPECT_TRUE(LampLit());
    EXPECT_EQ(form->ButtonOpen->text(), "Close");
    EXPECT_TRUE(form->ComboBoxTime->isEnabled());
    EXPECT_FALSE(form->Timer->isEnabled());

    ASSERT_TRUE(QTest::qWaitFor([&] { return supply->Received() == "Hello..."; }, 2000));
    QTest::qWait(1300);
    EXPECT_EQ(supply->Received(), "Hello...");
    EXPECT_EQ(form->SeriesNap->Count(), 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(FormTest, CloseStopsPollingAndKeepsThePoints)
{
    ASSERT_NO_FATAL_FAILURE(StartPolling());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->SeriesPrad->Count() >= 2; }, 5000));

    ClickOpen();
    ExpectClosed();

    const int voltages = form->SeriesNap->Count();
    const int currents = form->SeriesPrad->Count();
    const std::string sent = supply->Received();
    QTest::qWait(1500);
    EXPECT_EQ(form->SeriesNap->Count(), voltages);
    EXPECT_EQ(form->SeriesPrad->Count(), currents);
    EXPECT_EQ(supply->Received(), sent);
    EXPECT_TRUE(boxes.empty());
}

// The tick that is due when "Close" is clicked must not run on the port just closed.
TEST_F(FormTest, CloseWhileATickIsDueShowsNoError)
{
    ASSERT_NO_FATAL_FAILURE(StartPolling());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->SeriesPrad->Count() >= 1; }, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));  // the next tick is overdue

    ClickOpen();
    QTest::qWait(500);
    EXPECT_FALSE(form->ComPort.Connected());
    EXPECT_FALSE(form->Timer->isEnabled());
    EXPECT_TRUE(boxes.empty()) << BoxTexts().join('\n').toStdString();
}

// A second click already waiting when the port opens runs after the first click's handler.
TEST_F(FormTest, SecondClickWaitingDuringOpenRunsAfterTheOpenHasFinished)
{
    ASSERT_NO_FATAL_FAILURE(PickPort(supplyPort));
    // Connected after the form's own handler: what each click's handler left behind.
    QStringList afterEachClick;
    QObject::connect(form->ButtonOpen, &QPushButton::clicked, form.get(), [&] {
        afterEachClick << form->ButtonOpen->text() + (form->ComPort.Connected() ? " open" : " closed");
    });
    // Both clicks wait in the event queue before the first is handled: anything that let
    // waiting events run while the port opens would run the second inside the first.
    for (int click = 0; click < 2; ++click)
        QTimer::singleShot(1, form.get(), [&] { QTest::mouseClick(form->ButtonOpen, Qt::LeftButton); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    QTest::qWait(300);

    EXPECT_TRUE(boxes.empty()) << BoxTexts().join('\n').toStdString();
    EXPECT_EQ(afterEachClick, QStringList({"Close open", "Open closed"}));
    ExpectClosed();
}

TEST_F(FormTest, PickingAnotherPortWhilePollingMovesThePollingWithoutAGreeting)
{
    ASSERT_NO_FATAL_FAILURE(StartPolling());
    ASSERT_NO_FATAL_FAILURE(PickPort(otherSupplyPort));
    EXPECT_TRUE(form->ComPort.Connected());
    EXPECT_EQ(form->ComPort.Port(), otherSupplyPort.toStdString());
    EXPECT_TRUE(LampLit());
    EXPECT_EQ(form->ButtonOpen->text(), "Close");
    EXPECT_TRUE(form->Timer->isEnabled());

    ASSERT_TRUE(QTest::qWaitFor([&] { return otherSupply->Received().size() >= 6; }, 3000));
    EXPECT_EQ(otherSupply->Received().substr(0, 6), "u?\ri?\r");
    EXPECT_TRUE(boxes.empty()) << BoxTexts().join('\n').toStdString();
}

TEST_F(FormTest, ReconnectingShowsTheEarlierIntervalButPollsOnlyWhenOneIsChosen)
{
    ASSERT_NO_FATAL_FAILURE(StartPolling());
    ClickOpen();
    ClickOpen();
    EXPECT_TRUE(form->ComPort.Connected());
    EXPECT_EQ(form->ComboBoxTime->currentText(), "1 sek.");
    EXPECT_FALSE(form->Timer->isEnabled());

    ASSERT_NO_FATAL_FAILURE(ChooseInterval(0));
    EXPECT_TRUE(form->Timer->isEnabled());
    EXPECT_EQ(form->Timer->interval(), 1000);
}

TEST_F(FormTest, ClosingTheWindowWhilePollingStopsTheTimerAndClosesThePort)
{
    ASSERT_NO_FATAL_FAILURE(StartPolling());
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->Timer->isEnabled());
    EXPECT_FALSE(form->ComPort.Connected());
    EXPECT_TRUE(boxes.empty());
}

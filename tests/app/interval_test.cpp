// Choosing the poll interval, by the list or by typing, and what the ticks then do.
#include "form_fixture.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <qcustomplot.h>

#include "app/combo_box.h"
#include "app/timer.h"
#include "display/chart.h"

TEST_F(FormTest, ChoosingAnItemStartsPollingAtItsInterval)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    const int intervals[] = {1000, 10000, 60000};
    // The last 0 goes back from 60000 to 1000 ms, so a shorter interval is also tried after a
    // longer one.
    for (int index : {0, 1, 2, 0}) {
        SCOPED_TRACE(index);
        ASSERT_NO_FATAL_FAILURE(ChooseInterval(index));
        EXPECT_EQ(form->ComboBoxTime->currentIndex(), index);
        EXPECT_TRUE(form->Timer->isEnabled());
        EXPECT_EQ(form->Timer->interval(), intervals[index]);
    }
}

TEST_F(FormTest, EachTickPlotsBothReadingsNumberedPerSeries)
{
    ASSERT_NO_FATAL_FAILURE(StartPolling());
    // Each tick asks for the voltage first and the current second, so the wait is on the current:
    // with its second point there, the voltage should have two as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->SeriesPrad->Count() >= 2; }, 5000));
    const TFastLineSeries *voltage = form->SeriesNap;
    const TFastLineSeries *current = form->SeriesPrad;
    ASSERT_GE(voltage->Count(), 2);
    for (int point = 0; point < 2; ++point) {
        EXPECT_EQ(voltage->XValue(point), point);
        // The expected value is a float widened to double, about 12.34000015. The double 12.34
        // would be too far off for EXPECT_DOUBLE_EQ.
        EXPECT_DOUBLE_EQ(voltage->YValue(point), double(12.34f));
        EXPECT_EQ(current->XValue(point), point);
        EXPECT_DOUBLE_EQ(current->YValue(point), double(0.52f));
    }
    // The greeting is 8 characters and each tick's two queries are 6, so 8 + 2 * 6 = 20 covers
    // exactly two ticks. Cutting there keeps a third tick from upsetting the comparison.
    EXPECT_EQ(supply->Received().substr(0, 20), "Hello...u?\ri?\ru?\ri?\r");
    EXPECT_TRUE(boxes.empty()) << BoxTexts().join('\n').toStdString();
}

TEST_F(FormTest, TypingCompletesToAnItemAndSelectsItAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    QLineEdit *edit = form->ComboBoxTime->lineEdit();

    // "Interval" followed by 1 begins no item: the 1 is plain text.
    edit->end(false);
    TypeIntoInterval("1");
    EXPECT_EQ(form->ComboBoxTime->currentText(), "Interval1");
    EXPECT_FALSE(form->Timer->isEnabled());

    ASSERT_NO_FATAL_FAILURE(EmptyIntervalBox());
    TypeIntoInterval("1");
    EXPECT_EQ(form->ComboBoxTime->currentIndex(), 0);
    EXPECT_EQ(form->ComboBoxTime->currentText(), "1 sek.");
    // The completed part is left selected, so the next key replaces it and typing can go on as if
    // only "1" stood there.
    EXPECT_EQ(edit->selectedText(), " sek.");
    EXPECT_TRUE(form->Timer->isEnabled());
    EXPECT_EQ(form->Timer->interval(), 1000);

    // The 0 replaces the selected " sek.", which makes "10" and completes to the second item.
    TypeIntoInterval("0");
    EXPECT_EQ(form->ComboBoxTime->currentIndex(), 1);
    EXPECT_EQ(form->ComboBoxTime->currentText(), "10 sek.");
    EXPECT_EQ(edit->selectedText(), " sek.");
    EXPECT_EQ(form->Timer->interval(), 10000);

    // 10x begins no item: typed over the highlighted part, with no other effect.
    TypeIntoInterval("x");
    EXPECT_EQ(form->ComboBoxTime->currentText(), "10x");
    EXPECT_TRUE(form->Timer->isEnabled());
    EXPECT_EQ(form->Timer->interval(), 10000);

    // Without regard to case.
    ASSERT_NO_FATAL_FAILURE(EmptyIntervalBox());
    // The 1 alone completes to "1 sek." again; only the M leads to "1 min.", and the box then
    // shows the item's own lower-case spelling.
    TypeIntoInterval("1 M");
    EXPECT_EQ(form->ComboBoxTime->currentIndex(), 2);
    EXPECT_EQ(form->ComboBoxTime->currentText(), "1 min.");
    EXPECT_EQ(form->Timer->interval(), 60000);
    EXPECT_TRUE(boxes.empty());
}

// Closing stops the timer but leaves "1 sek." in the box after reopening. Typing it again
// therefore selects an item that was already selected, and that must start polling all the same.
TEST_F(FormTest, TypingTheSelectedItemAgainAfterReconnectingStartsPolling)
{
    ASSERT_NO_FATAL_FAILURE(StartPolling());
    ClickOpen();
    ClickOpen();
    ASSERT_FALSE(form->Timer->isEnabled());
    ASSERT_EQ(form->ComboBoxTime->currentText(), "1 sek.");

    ASSERT_NO_FATAL_FAILURE(EmptyIntervalBox());
    TypeIntoInterval("1");
    EXPECT_TRUE(form->Timer->isEnabled());
    EXPECT_EQ(form->Timer->interval(), 1000);
}

// The same interval again keeps the ticks in their rhythm; another one restarts the timer.
TEST_F(FormTest, ReselectingKeepsTheRhythmAndAnotherIntervalRestarts)
{
    // One clock stamps the ticks and times the waits below, so the differences between them can be
    // compared directly.
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> ticks;
    QObject::connect(form->Timer, &TTimer::OnTimer, form.get(), [&] { ticks.push_back(clock.elapsed()); });

    ASSERT_NO_FATAL_FAILURE(StartPolling());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.size() >= 1; }, 3000));
    const qint64 first = ticks[0];
    // At 600 ms into a 1000 ms interval the two outcomes lie well apart: the next tick comes at
    // about 1000 ms if the rhythm is kept, at about 1600 ms if it is not.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.elapsed() >= first + 600; }, 3000));
    ASSERT_NO_FATAL_FAILURE(ChooseInterval(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.size() >= 2; }, 3000));
    // Restarted at +600 ms, the tick would have come at +1600 ms.
    EXPECT_LT(ticks[1] - first, 1350);

    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.elapsed() >= ticks[1] + 600; }, 3000));
    const qint64 switched = clock.elapsed();
    ASSERT_NO_FATAL_FAILURE(ChooseInterval(1));
    EXPECT_EQ(form->Timer->interval(), 10000);
    // Had the old rhythm gone on, a tick would have come about 400 ms after the switch. Two
    // seconds is long enough to see it and far short of the new 10000 ms.
    QTest::qWait(2000);
    EXPECT_EQ(ticks.size(), 2u) << "a tick came " << ticks.back() - switched << " ms after the switch";
    EXPECT_TRUE(form->Timer->isEnabled());
}

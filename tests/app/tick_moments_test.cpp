// The operator's controls at moments inside a tick, while its exchange with the supply runs off
// the window's thread: the tick is held at the start of one of its answer waits until the
// control has done its work, so the moment is the same however busy the machine is.
#include "form_fixture.h"

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "app/combo_box.h"
#include "app/timer.h"
#include "display/chart.h"
#include "line_moments.h"
#include "serial/com_port.h"

namespace {

enum class Wait { ForTheVoltage, ForTheCurrent };

void PrintTo(Wait wait, std::ostream *out)
{
    *out << (wait == Wait::ForTheVoltage ? "ForTheVoltage" : "ForTheCurrent");
}

} // namespace

class TickMoments : public FormTest, public testing::WithParamInterface<Wait> {
protected:
    // Polls until a tick has ended, so that the next one starts afresh.
    void PollUntilATickHasEnded()
    {
        ASSERT_NO_FATAL_FAILURE(StartPolling());
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->SeriesPrad->Count() >= 1; }, 5000));
        pointsBefore = form->SeriesPrad->Count();
        ASSERT_EQ(form->SeriesNap->Count(), pointsBefore);
        sentBefore = supply->Received();
    }

    // Runs `control` on the window's thread while the coming tick is at the start of this
    // answer wait, and returns once it has run.
    void AtTheNextTicks(Wait wait, std::function<void()> control)
    {
        auto done = std::make_shared<std::promise<void>>();
        const std::shared_future<void> ran = done->get_future().share();
        auto atTheWait = [this, done, ran, control] {
            QMetaObject::invokeMethod(form.get(), [done, control] {
                control();
                done->set_value();
            }, Qt::QueuedConnection);
            // A window that cannot run the control while the tick waits would hold it for good.
            ran.wait_for(std::chrono::seconds(5));
        };
        if (wait == Wait::ForTheVoltage)
            InsideNextAnswerWait(atTheWait);
        else
            InsideNextAnswerWait([atTheWait] { InsideNextAnswerWait(atTheWait); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return ran.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 5000))
            << "the control did not run while the tick waited";
    }

    // What the supply gets of a tick that ends in this answer wait.
    static std::string QueriesUpTo(Wait wait) { return wait == Wait::ForTheVoltage ? "u?\r" : "u?\ri?\r"; }

    // The port is free for another program the moment its control has let go of it.
    void ExpectThePortGivenBack()
    {
        TComPort otherProgram;
        otherProgram.setPort(supplyPort.toStdString());
        EXPECT_NO_THROW(otherProgram.Open()) << "the port is still held";
    }

    int pointsBefore = 0;
    std::string sentBefore;
};

TEST_P(TickMoments, CloseSendsNothingMorePlotsNothingOfTheTickAndGivesThePortBackAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(PollUntilATickHasEnded());
    ASSERT_NO_FATAL_FAILURE(AtTheNextTicks(GetParam(), [&] {
        ClickOpen();
        EXPECT_EQ(form->ButtonOpen->text(), "Open");
        EXPECT_FALSE(form->ComPort.Connected());
        EXPECT_FALSE(LampLit());
        EXPECT_FALSE(form->Timer->isEnabled());
        ExpectThePortGivenBack();
    }));

    QTest::qWait(1500);
    EXPECT_EQ(supply->Received(), sentBefore + QueriesUpTo(GetParam()));
    EXPECT_EQ(form->SeriesNap->Count(), pointsBefore);
    EXPECT_EQ(form->SeriesPrad->Count(), pointsBefore);
    EXPECT_TRUE(boxes.empty()) << BoxTexts().join('\n').toStdString();
}

TEST_P(TickMoments, TheCloseBoxClosesThePortAndTheTickEndsUnseen)
{
    ASSERT_NO_FATAL_FAILURE(PollUntilATickHasEnded());
    ASSERT_NO_FATAL_FAILURE(AtTheNextTicks(GetParam(), [&] {
        EXPECT_TRUE(form->close());
        EXPECT_FALSE(form->ComPort.Connected());
        EXPECT_FALSE(form->Timer->isEnabled());
        ExpectThePortGivenBack();
    }));

    QTest::qWait(500);
    EXPECT_EQ(supply->Received(), sentBefore + QueriesUpTo(GetParam()));
    EXPECT_EQ(form->SeriesNap->Count(), pointsBefore);
    EXPECT_TRUE(boxes.empty()) << BoxTexts().join('\n').toStdString();
}

// The tick on the old port is abandoned; the next goes to the new one.
TEST_P(TickMoments, PickingAnotherPortMovesThePollingAndDropsTheTickOnTheOldOne)
{
    otherSupply->SetAnswers(ByQuery({"", "U7_V\r", "I0.7_A\r"}));
    ASSERT_NO_FATAL_FAILURE(PollUntilATickHasEnded());
    ASSERT_NO_FATAL_FAILURE(AtTheNextTicks(GetParam(), [&] {
        ASSERT_NO_FATAL_FAILURE(PickPort(otherSupplyPort));
        EXPECT_TRUE(form->ComPort.Connected());
        EXPECT_EQ(form->ButtonOpen->text(), "Close");
        ExpectThePortGivenBack();
    }));

    ASSERT_TRUE(QTest::qWaitFor([&] { return form->SeriesPrad->Count() > pointsBefore; }, 5000));
    EXPECT_EQ(otherSupply->Received().substr(0, 6), "u?\ri?\r");
    EXPECT_EQ(supply->Received(), sentBefore + QueriesUpTo(GetParam()));
    for (int point = pointsBefore; point < form->SeriesNap->Count(); ++point)
        EXPECT_DOUBLE_EQ(form->SeriesNap->YValue(point), 7.0) << point;
    EXPECT_TRUE(boxes.empty()) << BoxTexts().join('\n').toStdString();
}

// Another interval changes the timer only: the tick in progress runs to its end.
TEST_P(TickMoments, AnotherIntervalLetsTheTickFinish)
{
    ASSERT_NO_FATAL_FAILURE(PollUntilATickHasEnded());
    ASSERT_NO_FATAL_FAILURE(AtTheNextTicks(GetParam(), [&] {
        ASSERT_NO_FATAL_FAILURE(ChooseInterval(1));
        EXPECT_EQ(form->Timer->interval(), 10000);
    }));

    ASSERT_TRUE(QTest::qWaitFor([&] { return form->SeriesPrad->Count() > pointsBefore; }, 3000));
    EXPECT_EQ(form->SeriesNap->Count(), pointsBefore + 1);
    EXPECT_EQ(supply->Received(), sentBefore + "u?\ri?\r");
    EXPECT_TRUE(boxes.empty()) << BoxTexts().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(AnswerWaits, TickMoments, testing::Values(Wait::ForTheVoltage, Wait::ForTheCurrent),
                         [](const testing::TestParamInfo<Wait> &info) {
                             return info.param == Wait::ForTheVoltage ? "ForTheVoltage" : "ForTheCurrent";
                         });

// A tick held past the next ones' moments: those are left out, not run after it.
TEST_F(FormTest, ATickStillRunningWhenTheNextIsDueIsNotDoubled)
{
    ASSERT_NO_FATAL_FAILURE(StartPolling());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->SeriesPrad->Count() >= 1; }, 5000));
    const std::size_t before = supply->Queries().size();
    InsideNextAnswerWait([] { std::this_thread::sleep_for(std::chrono::milliseconds(2300)); });

    // The held tick and the one after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return supply->Queries().size() >= before + 4; }, 8000));
    const std::vector<FarEnd::Query> queries = supply->Queries();
    ASSERT_EQ(queries[before + 2].text, "u?\r");
    // The ticks due at one and two intervals are left out: the next comes at three, in the
    // timer's rhythm, where one queued behind the held tick would follow it at once (2.4 s).
    EXPECT_GE(queries[before + 2].at - queries[before].at, std::chrono::milliseconds(2900));
    EXPECT_TRUE(boxes.empty()) << BoxTexts().join('\n').toStdString();
}

// The window polling the FTDI adapter inside the guest while the host pulls it: in the answer
// wait, in a read, between ticks. The tick that meets the loss shows it; the layer lets go of
// the device at once while the port stays the program's until the operator closes it; "Close"
// then stops everything without an error, and after the adapter is back "Open" finds it under
// its old name and points come again.
#include "form_fixture.h"

#include <string>

#include "guest_adapter.h"
#include "line_moments.h"

namespace {

const QString kAdapter = "ttyUSB0";

enum class Moment { DuringTheAnswerWait, DuringARead, BetweenTicks };

struct Case {
    const char *name;
    Moment moment;
    const char *firstBox;
};

void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

class AdapterPulled : public FormTest, public testing::WithParamInterface<Case> {
protected:
    bool TickEnded(int points) const { return form->SeriesPrad->Count() > points; }

    void PollTheAdapter()
    {
        ASSERT_NO_FATAL_FAILURE(PickPort(kAdapter));
        ClickOpen();
        ASSERT_TRUE(form->ComPort.Connected());
        ASSERT_NO_FATAL_FAILURE(ChooseInterval(0));
        const int points = form->SeriesPrad->Count();
        ASSERT_TRUE(QTest::qWaitFor([&] { return TickEnded(points); }, 5000)) << "no points from the adapter";
    }

    // The pull happens on the poll cycle's thread at that moment, and the tick goes on only once the
    // kernel has taken the device away.
    void PullAt(Moment moment)
    {
        switch (moment) {
        case Moment::DuringTheAnswerWait:
            InsideNextAnswerWait([] { ASSERT_TRUE(PullAdapter()); });
            break;
        case Moment::DuringARead:
            BeforeNextReadOf(kAdapterPath, [] { ASSERT_TRUE(PullAdapter()); });
            break;
        case Moment::BetweenTicks: {
            const int points = form->SeriesPrad->Count();
            ASSERT_TRUE(QTest::qWaitFor([&] { return TickEnded(points); }, 5000));
            ASSERT_TRUE(PullAdapter());
            break;
        }
        }
    }

    void Print(const std::string &text) const { std::printf("[window, %s] %s\n", GetParam().name, text.c_str()); }
};

TEST_P(AdapterPulled, TheLossIsShownCloseStopsItAndOpenBringsTheAdapterBack)
{
    ASSERT_NO_FATAL_FAILURE(PollTheAdapter());
    ASSERT_NO_FATAL_FAILURE(PullAt(GetParam().moment));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.empty(); }, 5000)) << "no error box";
    Print("first box: \"" + boxes[0].text.toStdString() + "\"");
    EXPECT_EQ(boxes[0].text.toStdString(), GetParam().firstBox);
    EXPECT_EQ(form->SeriesNap->Count(), form->SeriesPrad->Count());

    Print("after the loss: descriptor " + std::string(DescriptorOn(kAdapterPath) < 0 ? "released" : "kept")
          + ", Connected " + (form->ComPort.Connected() ? "true" : "false") + ", lamp "
          + (LampLit() ? "lit" : "dark") + ", caption \"" + form->ButtonOpen->text().toStdString() + "\"");
    EXPECT_EQ(DescriptorOn(kAdapterPath), -1) << "a descriptor is kept on the pulled adapter";
    EXPECT_TRUE(form->ComPort.Connected()) << "the port is still the program's until the operator closes it";
    EXPECT_FALSE(LampLit());
    EXPECT_EQ(form->ButtonOpen->text(), "Close");

    std::size_t shown = boxes.size();
    ClickOpen();
    QTest::qWait(1500);
    Print("after \"Close\": caption \"" + form->ButtonOpen->text().toStdString() + "\", timer "
          + (form->Timer->isEnabled() ? "running" : "stopped") + ", new boxes " + std::to_string(boxes.size() - shown));
    EXPECT_EQ(form->ButtonOpen->text(), "Open");
    EXPECT_FALSE(form->Timer->isEnabled());
    EXPECT_FALSE(form->ComboBoxTime->isEnabled());
    EXPECT_EQ(boxes.size(), shown) << BoxTexts().join(" / ").toStdString();

    ASSERT_TRUE(PlugAdapter());
    shown = boxes.size();
    ASSERT_NO_FATAL_FAILURE(PollTheAdapter());
    Print("after the adapter is back and \"Open\": port " + form->ComPort.Port() + ", descriptor on "
          + kAdapterPath + (DescriptorOn(kAdapterPath) < 0 ? " missing" : " held") + ", points coming");
    EXPECT_EQ(form->ComPort.Port(), kAdapter.toStdString());
    EXPECT_GE(DescriptorOn(kAdapterPath), 0);
    EXPECT_TRUE(LampLit());
    EXPECT_EQ(boxes.size(), shown) << BoxTexts().join(" / ").toStdString();
    ClickOpen();
    EXPECT_EQ(form->ButtonOpen->text(), "Open");
}

INSTANTIATE_TEST_SUITE_P(
    Guest, AdapterPulled,
    testing::Values(Case{"DuringTheAnswerWait", Moment::DuringTheAnswerWait, "ClearCommError function failed (win error code: 5)"},
                    Case{"DuringARead", Moment::DuringARead, "ReadFile function failed (win error code: 5)"},
                    Case{"BetweenTicks", Moment::BetweenTicks, "WriteFile function failed (win error code: 5)"}),
    [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

}  // namespace

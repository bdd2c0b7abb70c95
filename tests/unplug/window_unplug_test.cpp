// The supply vanishes while the window polls it: its pseudo-terminal's master is closed and
// the link that named it is removed, as when a USB adapter is pulled and its device node goes.
// The tick that meets the loss shows it and the lamp goes dark, while the port stays the
// program's: the button still reads "Close", and a click on it stops polling as any "Close"
// does. "Open" brings the line back once the device is there again.
#include "form_fixture.h"

#include <QFile>
#include <cerrno>
#include <string>

#include "line_moments.h"
#include "tests/support/open_descriptors.h"
#include "tests/support/serial_error_text.h"

enum class Moment { DuringTheAnswerWait, DuringARead, BetweenTicks };

struct Case {
    const char *name;
    Moment moment;
    std::string firstBox;
};

void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

class FarEndVanishes : public FormTest, public testing::WithParamInterface<Case> {
protected:
    void Unplug()
    {
        supply->HangUp();
        QFile::remove(supplyPort);
    }

    // Another device, under the old name.
    void Replug()
    {
        supply = MakeSupply();
        ASSERT_TRUE(QFile::link(QString::fromStdString(supply->SlavePath()), supplyPort));
    }

    bool TickEnded(int points) const { return form->SeriesPrad->Count() > points; }

    // Arranges for the supply to vanish at this moment of the coming tick.
    void UnplugAt(Moment moment)
    {
        switch (moment) {
        case Moment::DuringTheAnswerWait:
            InsideNextAnswerWait([this] { Unplug(); });
            break;
        case Moment::DuringARead:
            BeforeNextReadOf(supply->SlavePath(), [this] { Unplug(); });
            break;
        case Moment::BetweenTicks: {
            // Right after a tick has ended, the next one is most of a second away.
            const int points = form->SeriesPrad->Count();
            ASSERT_TRUE(QTest::qWaitFor([&] { return TickEnded(points); }, 3000));
            Unplug();
            break;
        }
        }
    }
};

TEST_P(FarEndVanishes, TheLampGoesDarkCloseStopsPollingAndOpenBringsTheLineBack)
{
    const int descriptorsBefore = OpenDescriptorCount();
    ASSERT_NO_FATAL_FAILURE(StartPolling());
    ASSERT_TRUE(QTest::qWaitFor([&] { return TickEnded(0); }, 3000));

    ASSERT_NO_FATAL_FAILURE(UnplugAt(GetParam().moment));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.empty(); }, 3000)) << "no error box";
    EXPECT_EQ(boxes[0].caption, "Meltrion");
    EXPECT_EQ(boxes[0].text.toStdString(), GetParam().firstBox);
    // The failing tick was abandoned where it met the loss: no point for either quantity.
    EXPECT_EQ(form->SeriesNap->Count(), form->SeriesPrad->Count());

    EXPECT_TRUE(form->ComPort.Connected());
    EXPECT_TRUE(form->ComPort.isLineLost());
    EXPECT_FALSE(LampLit());
    EXPECT_EQ(form->ButtonOpen->text(), "Close");
    EXPECT_TRUE(form->ComboBoxTime->isEnabled());
    EXPECT_TRUE(form->Timer->isEnabled());
    // The port let go of its descriptor; the one fewer is the supply's own closed master.
    EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore - 1);

    // Every later tick fails as a write on the lost line, with the loss's own code.
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.size() >= 2; }, 3000));
    EXPECT_EQ(boxes[1].text.toStdString(), "WriteFile function failed" + WinErrorCode(EIO));

    // "Close" does what it always does, without trying to open anything.
    std::size_t shown = boxes.size();
    ClickOpen();
    EXPECT_EQ(form->ButtonOpen->text(), "Open");
    EXPECT_FALSE(form->Timer->isEnabled());
    EXPECT_FALSE(form->ComboBoxTime->isEnabled());
    EXPECT_FALSE(form->ComPort.Connected());
    EXPECT_FALSE(LampLit());
    EXPECT_EQ(boxes.size(), shown);
    QTest::qWait(1500);
    EXPECT_EQ(boxes.size(), shown) << "polling went on after Close";

    // "Open" while the device is away: nothing there under the name.
    ClickOpen();
    ASSERT_EQ(boxes.size(), shown + 1);
    EXPECT_EQ(boxes.back().text.toStdString(), "Unable to open com port" + WinErrorCode(ENOENT));
    EXPECT_EQ(form->ButtonOpen->text(), "Open");

    // Back under the same name, "Open" greets the new device and polling can start again.
    ASSERT_NO_FATAL_FAILURE(Replug());
    shown = boxes.size();
    ClickOpen();
    EXPECT_TRUE(form->ComPort.Connected());
    EXPECT_FALSE(form->ComPort.isLineLost());
    EXPECT_TRUE(LampLit());
    EXPECT_EQ(form->ButtonOpen->text(), "Close");
    ASSERT_NO_FATAL_FAILURE(ChooseInterval(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return supply->Received().size() >= 14; }, 3000));
    EXPECT_EQ(supply->Received().substr(0, 14), "Hello...u?\ri?\r");
    EXPECT_EQ(boxes.size(), shown);

    ClickOpen();
    EXPECT_EQ(form->ButtonOpen->text(), "Open");
    EXPECT_FALSE(form->Timer->isEnabled());
    // The old supply's two descriptors are closed, the new one holds two of its own.
    EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Polling, FarEndVanishes,
    testing::Values(Case{"DuringTheAnswerWait", Moment::DuringTheAnswerWait, "ClearCommError function failed" + WinErrorCode(EIO)},
                    Case{"DuringARead", Moment::DuringARead, "ReadFile function failed" + WinErrorCode(EIO)},
                    Case{"BetweenTicks", Moment::BetweenTicks, "WriteFile function failed" + WinErrorCode(EIO)}),
    [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

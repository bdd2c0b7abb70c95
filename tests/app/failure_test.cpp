// Failures of the line, each shown in an error box, and the state they leave.
#include "form_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/combo_box.h"
#include "app/timer.h"
#include "serial/com_port.h"
#include "tests/support/serial_error_text.h"

class FailureTest : public FormTest {
protected:
    // Closed, and nothing went out on the line.
    void ExpectClosedWithNothingSent()
    {
        ExpectClosed();
        EXPECT_EQ(supply->Received(), "");
    }

    // The port is gone, the rest of the window still polls it.
    void ExpectPollingALostPort()
    {
        EXPECT_FALSE(form->ComPort.Connected());
        EXPECT_FALSE(LampLit());
        EXPECT_EQ(form->ButtonOpen->text(), "Close");
        EXPECT_TRUE(form->ComboBoxTime->isEnabled());
        EXPECT_TRUE(form->Timer->isEnabled());
    }
};

TEST_F(FailureTest, OpeningAMissingPort)
{
    ASSERT_NO_FATAL_FAILURE(PickPort(missingPort));
    ClickOpen();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Meltrion");
    EXPECT_EQ(boxes[0].text.toStdString(), "Unable to open com port" + WinErrorCode(ENOENT));
    EXPECT_TRUE(boxes[0].details.startsWith(QString::fromLocal8Bit(std::strerror(ENOENT))));
    ExpectClosed();

    // The window stays usable.
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_EQ(form->ButtonOpen->text(), "Close");
}

TEST_F(FailureTest, OpeningAPortHeldByAnotherProgram)
{
    TComPort otherProgram;
    otherProgram.setPort(supplyPort.toStdString());
    otherProgram.Open();

    ASSERT_NO_FATAL_FAILURE(PickPort(supplyPort));
    ClickOpen();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Meltrion");
    EXPECT_EQ(boxes[0].text.toStdString(), "Unable to open com port" + WinErrorCode(EWOULDBLOCK));
    EXPECT_TRUE(boxes[0].details.contains("Another program")) << boxes[0].details.toStdString();
    ExpectClosed();
}

TEST_F(FailureTest, SupplyHangingUpWhilePollingFailsEveryTick)
{
    ASSERT_NO_FATAL_FAILURE(StartPolling());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->SeriesPrad->Count() >= 1; }, 3000));
    supply->HangUp();

    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.size() >= 1; }, 3000));
    EXPECT_EQ(boxes[0].caption, "Meltrion");
    EXPECT_EQ(boxes[0].text.toStdString(), "WriteFile function failed" + WinErrorCode(EIO));
    // The line is lost, the port is still the program's.
    EXPECT_TRUE(form->ComPort.isLineLost());
    EXPECT_FALSE(LampLit());
    EXPECT_EQ(form->ButtonOpen->text(), "Close");
    EXPECT_TRUE(form->ComboBoxTime->isEnabled());
    EXPECT_TRUE(form->Timer->isEnabled());

    // One more box with every tick, until the operator closes the connection.
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.size() >= 2; }, 3000));
    EXPECT_EQ(boxes[1].text.toStdString(), "WriteFile function failed" + WinErrorCode(EIO));
    const std::size_t shown = boxes.size();
    ClickOpen();
    EXPECT_EQ(form->ButtonOpen->text(), "Open") << "the click did not close the lost port";
    EXPECT_FALSE(form->Timer->isEnabled());
    EXPECT_FALSE(form->ComboBoxTime->isEnabled());
    EXPECT_FALSE(form->ComPort.Connected());
    EXPECT_EQ(boxes.size(), shown);
}

TEST_F(FailureTest, PickingAPortThatCannotOpenWhilePolling)
{
    ASSERT_NO_FATAL_FAILURE(StartPolling());
    ASSERT_NO_FATAL_FAILURE(PickPort(missingPort));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Meltrion");
    EXPECT_EQ(boxes[0].text.toStdString(), "Unable to open com port" + WinErrorCode(ENOENT));
    EXPECT_EQ(form->ComPort.Port(), missingPort.toStdString());
    ExpectPollingALostPort();

    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.size() >= 2; }, 3000));
    EXPECT_EQ(boxes[1].text.toStdString(), "WriteFile function failed" + WinErrorCode(EBADF));

    // "Open" tries the new name again; it fails again and nothing changes.
    const std::size_t before = boxes.size();
    ClickOpen();
    ASSERT_EQ(boxes.size(), before + 1);
    EXPECT_EQ(boxes.back().text.toStdString(), "Unable to open com port" + WinErrorCode(ENOENT));
    ExpectPollingALostPort();

    // Back on a port that opens, "Open" greets the supply and polling goes on.
    ASSERT_NO_FATAL_FAILURE(PickPort(supplyPort));
    const std::size_t failures = boxes.size();
    const std::string sent = supply->Received();
    ClickOpen();
    EXPECT_TRUE(form->ComPort.Connected());
    EXPECT_TRUE(LampLit());
    EXPECT_EQ(form->ButtonOpen->text(), "Close");
    EXPECT_TRUE(form->Timer->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return supply->Received().size() >= sent.size() + 14; }, 3000));
    EXPECT_EQ(supply->Received().substr(sent.size(), 14), "Hello...u?\ri?\r");
    EXPECT_EQ(boxes.size(), failures);
}

// The boxes themselves, not intercepted: they do not hold up the timer, and a failure that
// repeats with every tick counts in the box already open instead of piling up boxes.
TEST_F(FailureTest, ErrorBoxesDoNotHoldUpTheTimerNorPileUp)
{
    setErrorBoxPresenter(showErrorBox);
    ASSERT_NO_FATAL_FAILURE(StartPolling());
    supply->HangUp();

    auto counted = [](int times) {
        const QString count = QStringLiteral("This has happened %1 times.").arg(times);
        for (QMessageBox *box : VisibleErrorBoxes())
            if (box->informativeText().endsWith(count))
                return true;
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return counted(3); }, 6000));
    QStringList texts;
    for (QMessageBox *box : VisibleErrorBoxes()) {
        EXPECT_EQ(box->windowTitle(), "Meltrion");
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        const QRegularExpressionMatch code =
            QRegularExpression("^WriteFile function failed \\(win error code: (\\d+)\\)$").match(box->text());
        ASSERT_TRUE(code.hasMatch()) << box->text().toStdString();
        // The system's description of the code stays above the count.
        EXPECT_TRUE(box->informativeText().startsWith(
            QString::fromLocal8Bit(std::strerror(code.captured(1).toInt())) + '.'))
            << box->informativeText().toStdString();
        texts << box->text();
    }
    EXPECT_EQ(texts.removeDuplicates(), 0) << texts.join('\n').toStdString();
    EXPECT_TRUE(form->Timer->isEnabled());

    // Dismissed, the boxes stay away for a respite in which the operator reaches "Close",
    // while the ticks go on failing; the box that comes back counts the respite's repeats.
    for (QMessageBox *box : VisibleErrorBoxes())
        box->button(QMessageBox::Ok)->click();
    QElapsedTimer sinceDismissed;
    sinceDismissed.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return VisibleErrorBoxes().size() == 1; }, 8000));
    EXPECT_GE(sinceDismissed.elapsed(), 3000);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        for (QMessageBox *box : VisibleErrorBoxes())
            if (box->informativeText().contains("This has happened"))
                return true;
        return false;
    }, 4000));
    form->Timer->setEnabled(false);
    for (QMessageBox *box : VisibleErrorBoxes())
        box->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return VisibleErrorBoxes().isEmpty(); }, 2000));
}

// The line pulled while polling at "1 sek.", however it drops: OK on the boxes, two seconds
// of pointer travel while the ticks go on failing, and "Close" closes the port, no box in the
// way meanwhile.
TEST_F(FailureTest, AfterOkOnAPulledLineTheOperatorReachesClose)
{
    setErrorBoxPresenter(showErrorBox);
    const struct {
        const char *name;
        FarEnd::Answers pull;
        const char *firstBox;
    } pulls[] = {
        {"during the answer wait", HangUpInTheAnswerWait(),
         "ClearCommError function failed"},
        {"between ticks", nullptr, "WriteFile function failed"},
    };
    for (const auto &pull : pulls) {
        SCOPED_TRACE(pull.name);
        supply = MakeSupply();
        QFile::remove(supplyPort);
        ASSERT_TRUE(QFile::link(QString::fromStdString(supply->SlavePath()), supplyPort));
        ASSERT_NO_FATAL_FAILURE(StartPolling());
        if (pull.pull)
            supply->SetAnswers(pull.pull);
        else
            supply->HangUp();
        ASSERT_TRUE(QTest::qWaitFor([] { return !VisibleErrorBoxes().isEmpty(); }, 5000));
        // The first tick's box, and the next tick's too if it came already.
        const QList<QMessageBox *> shown = VisibleErrorBoxes();
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const QMessageBox *box) {
            return box->text().toStdString() == pull.firstBox + WinErrorCode(EIO);
        })) << shown[0]->text().toStdString();
        while (!VisibleErrorBoxes().isEmpty()) {
            QTest::mouseClick(VisibleErrorBoxes().back()->button(QMessageBox::Ok), Qt::LeftButton);
            QApplication::processEvents();
        }
        QElapsedTimer travel;
        travel.start();
        while (travel.elapsed() < 2000) {
            QTest::qWait(50);
            ASSERT_TRUE(VisibleErrorBoxes().isEmpty()) << VisibleErrorBoxes()[0]->text().toStdString();
        }
        ClickOpen();
        EXPECT_EQ(form->ButtonOpen->text(), "Open");
        EXPECT_FALSE(form->ComPort.Connected());
        EXPECT_FALSE(form->Timer->isEnabled());
        for (QMessageBox *box : VisibleErrorBoxes())
            box->button(QMessageBox::Ok)->click();
        ASSERT_TRUE(QTest::qWaitFor([] { return VisibleErrorBoxes().isEmpty(); }, 3000));
    }
}

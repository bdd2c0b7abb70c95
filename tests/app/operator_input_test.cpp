// Keys on the buttons and the wheel over the pickers, as the operator uses them.
#include "form_fixture.h"

#include <QTest>
#include <QWheelEvent>
#include <cstdlib>

#include "acquisition/reading_series.h"
#include "app/com_combo_box.h"
#include "app/combo_box.h"
#include "app/timer.h"
#include "display/chart.h"

namespace {

// Qt reports the two Enter keys under different key codes, and the keypad one carries a modifier
// as well, so a button that handles one does not thereby handle the other.
struct EnterKey {
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

const EnterKey kEnterKeys[] = {
    {"Return", Qt::Key_Return, Qt::NoModifier},
    {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
};

// Notches of the wheel towards the operator (down the list), delivered where the pointer is.
void TurnWheelOver(QWidget *widget, int notches)
{
    const QPointF centre = QRectF(widget->rect()).center();
    // Qt counts 120 units to a wheel notch, negative towards the user, so one notch here is -120
    // and a negative count turns the wheel away.
    QWheelEvent wheel(centre, widget->mapToGlobal(centre), {}, {0, -120 * notches}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent returns after the event has been handled, so callers can check the result without
    // waiting.
    QApplication::sendEvent(widget, &wheel);
}

} // namespace

class OperatorInputTest : public FormTest {
protected:
    void SetUp() override
    {
        // Without this check a fatal failure in the base set-up would only return from there, and
        // the next line could use a window that was never built.
        ASSERT_NO_FATAL_FAILURE(FormTest::SetUp());
        // A widget has the keyboard focus only while its window is active; PressOn's wait for
        // hasFocus would otherwise time out.
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // The key goes where the focus is, as from the keyboard.
    void PressOn(QWidget *control, const EnterKey &key)
    {
        control->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([control] { return control->hasFocus(); }, 2000));
        QTest::keyClick(QApplication::focusWidget(), key.key, key.modifiers);
    }
};

TEST_F(OperatorInputTest, ReturnAndKeypadEnterClickTheFocusedButton)
{
    // No print server answers here, so "Print" reports that there is no default printer.
    setenv("CUPS_SERVER", dir.filePath("no-cupsd.sock").toLocal8Bit().constData(), 1);
    ASSERT_NO_FATAL_FAILURE(PickPort(supplyPort));
    // Each round opens the port and closes it again, so the second key starts from the same state
    // as the first.
    for (const EnterKey &key : kEnterKeys) {
        SCOPED_TRACE(key.name);
        // The check on BoxTexts compares the whole list, so the box from the previous round has to
        // go.
        boxes.clear();
        ASSERT_NO_FATAL_FAILURE(PressOn(form->ButtonOpen, key));
        EXPECT_TRUE(form->ComPort.Connected());
        EXPECT_EQ(form->ButtonOpen->text(), "Close");
        EXPECT_TRUE(form->ComboBoxTime->isEnabled());

        // Points are added by hand because no interval is chosen in this test. With the timer off,
        // nothing plots between "Clear" and the counts.
        form->SeriesNap->AddY(12.34, "", clGreen);
        form->SeriesPrad->AddY(0.52, "", clRed);
        ASSERT_NO_FATAL_FAILURE(PressOn(form->ButtonClear, key));
        EXPECT_EQ(form->SeriesNap->Count(), 0);
        EXPECT_EQ(form->SeriesPrad->Count(), 0);

        ASSERT_NO_FATAL_FAILURE(PressOn(form->ButtonPrint, key));
        // Equality with a one-item list also shows that opening and clearing raised no box in this
        // round.
        EXPECT_EQ(BoxTexts(), QStringList{"There is no default printer."});

        ASSERT_NO_FATAL_FAILURE(PressOn(form->ButtonOpen, key));
        EXPECT_FALSE(form->ComPort.Connected());
        EXPECT_EQ(form->ButtonOpen->text(), "Open");
        EXPECT_FALSE(form->ComboBoxTime->isEnabled());
    }
}

TEST_F(OperatorInputTest, TheWheelTurnsOnlyAFocusedPicker)
{
    ASSERT_NO_FATAL_FAILURE(StartPolling());
    const std::string port = form->ComPort.Port();
    const int portIndex = form->ComComboBox->currentIndex();
    const int intervalIndex = form->ComboBoxTime->currentIndex();
    // Puts the focus on a button, so that neither picker has it when the wheel turns.
    form->ButtonOpen->setFocus();

    for (QComboBox *picker : {static_cast<QComboBox *>(form->ComComboBox),
                              static_cast<QComboBox *>(form->ComboBoxTime)}) {
        // Qt::StrongFocus takes the focus by Tab and by click; Qt::WheelFocus would add the wheel,
        // and a turn over the picker could then focus it and change its item.
        EXPECT_EQ(picker->focusPolicy(), Qt::StrongFocus) << "a wheel turn would take the focus";
        TurnWheelOver(picker, 1);
        TurnWheelOver(picker, -1);
    }
    EXPECT_EQ(form->ComComboBox->currentIndex(), portIndex);
    EXPECT_EQ(form->ComPort.Port(), port);
    EXPECT_TRUE(form->ComPort.Connected());
    EXPECT_EQ(form->ComboBoxTime->currentIndex(), intervalIndex);
    EXPECT_EQ(form->Timer->interval(), 1000);

    // With the focus, the wheel picks as before: one notch on is "10 sek.".
    form->ComboBoxTime->setFocus();
    // The picker reacts to the wheel only once it has the focus, so the turn waits for that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->ComboBoxTime->hasFocus(); }, 2000));
    TurnWheelOver(form->ComboBoxTime, 1);
    EXPECT_EQ(form->ComboBoxTime->currentText(), "10 sek.");
    EXPECT_EQ(form->Timer->interval(), 10000);
    EXPECT_TRUE(boxes.empty()) << BoxTexts().join('\n').toStdString();
}

// Picking the port by typing its name.
#include "form_fixture.h"

#include <QTest>

#include "app/com_combo_box.h"

TEST_F(FormTest, TypedLettersCountTogetherUntilAHalfSecondPause)
{
    // Every simulated port's name begins with the same folder: only letters that count
    // together reach the one that differs.
    QTest::keyClicks(form->ComComboBox, otherSupplyPort);
    EXPECT_EQ(form->ComComboBox->currentText(), otherSupplyPort);
    EXPECT_EQ(form->ComPort.Port(), otherSupplyPort.toStdString());

    // After a pause the search starts again: "/" alone finds the first name with it.
    RunEventsFor(600);
    QTest::keyClick(form->ComComboBox, '/');
    EXPECT_EQ(form->ComComboBox->currentText(), supplyPort);
    EXPECT_EQ(form->ComPort.Port(), supplyPort.toStdString());

    // A repeated letter within the half second extends the search instead of moving on.
    RunEventsFor(600);
    QTest::keyClicks(form->ComComboBox, "//");
    EXPECT_EQ(form->ComComboBox->currentText(), supplyPort);
    EXPECT_FALSE(form->ComPort.Connected());
    EXPECT_TRUE(boxes.empty());
}

// Picking the port by typing its name.
#include "form_fixture.h"

#include <QAbstractItemView>
#include <QImage>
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
    QTest::qWait(600);
    QTest::keyClick(form->ComComboBox, '/');
    EXPECT_EQ(form->ComComboBox->currentText(), supplyPort);
    EXPECT_EQ(form->ComPort.Port(), supplyPort.toStdString());

    // A repeated letter within the half second extends the search instead of moving on.
    QTest::qWait(600);
    QTest::keyClicks(form->ComComboBox, "//");
    EXPECT_EQ(form->ComComboBox->currentText(), supplyPort);
    EXPECT_FALSE(form->ComPort.Connected());
    EXPECT_TRUE(boxes.empty());
}

// Names that differ only at their end stay apart in the 72-pixel box, and the full name is
// never out of reach.
TEST_F(FormTest, ThePortPickerShowsWhatTellsNamesApart)
{
    ASSERT_GT(form->ComComboBox->fontMetrics().horizontalAdvance(supplyPort), 72)
        << "the names must be too long for the box to show this";
    QImage shown[2];
    const QString ports[2] = {supplyPort, otherSupplyPort};
    for (int i = 0; i < 2; ++i) {
        ASSERT_NO_FATAL_FAILURE(PickPort(ports[i]));
        EXPECT_EQ(form->ComComboBox->toolTip(), ports[i]);
        shown[i] = form->ComComboBox->grab().toImage();
    }
    EXPECT_NE(shown[0], shown[1]) << "both names look the same in the box";

    for (int index = 0; index < form->ComComboBox->count(); ++index)
        EXPECT_EQ(form->ComComboBox->itemData(index, Qt::ToolTipRole).toString(),
                  form->ComComboBox->itemText(index));

    form->ComComboBox->showPopup();
    QAbstractItemView *list = form->ComComboBox->view();
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->isVisible(); }, 2000));
    for (int index = 0; index < form->ComComboBox->count(); ++index) {
        const QString name = form->ComComboBox->itemText(index);
        const QRect item = list->visualRect(list->model()->index(index, 0));
        EXPECT_GE(list->viewport()->width(), list->fontMetrics().horizontalAdvance(name) + 2)
            << name.toStdString();
        EXPECT_GE(item.width(), list->fontMetrics().horizontalAdvance(name)) << name.toStdString();
    }
    form->ComComboBox->hidePopup();
    EXPECT_TRUE(boxes.empty());
}

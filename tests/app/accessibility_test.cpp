// What a screen reader is given, read through Qt's accessibility interfaces, which the AT-SPI
// bridge passes on as they are; and the lamp's outline in a dark theme.
#include "form_fixture.h"

#include <QAccessible>
#include <QPalette>

namespace {

// Qt keeps ownership of the interface it returns, so callers must not delete it.
QAccessibleInterface *Accessible(QWidget *widget)
{
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(widget);
    EXPECT_NE(interface, nullptr);
    return interface;
}

} // namespace

TEST_F(FormTest, AScreenReaderHearsTheWindowThePortTheConnectionAndTheLatestReading)
{
    QAccessibleInterface *window = Accessible(form.get());
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), "Meltrion");
    QStringList pickerLabels;
    // The picker has no text of its own to announce it; the name is looked up through the widgets
    // related to it as labels. The list must be checked for emptiness before first() is called on
    // it.
    for (const auto &[label, relation] : Accessible(form->ComComboBox)->relations(QAccessible::Label))
        pickerLabels << label->text(QAccessible::Name);
    ASSERT_FALSE(pickerLabels.isEmpty());
    EXPECT_EQ(pickerLabels.first(), "Port") << pickerLabels.join(", ").toStdString();

    // The same interface pointers are read again after connecting and after closing, so the later
    // checks also show that state and description follow the widget instead of being fixed at the
    // first query.
    QAccessibleInterface *lamp = Accessible(form->ComLed1);
    EXPECT_EQ(lamp->text(QAccessible::Name), "Connection");
    EXPECT_FALSE(lamp->state().checked);
    EXPECT_EQ(lamp->text(QAccessible::Description), "not connected");

    QAccessibleInterface *chart = Accessible(form->Chart);
    EXPECT_EQ(chart->role(), QAccessible::Chart);
    EXPECT_EQ(chart->text(QAccessible::Name), "Chart");
    EXPECT_EQ(chart->text(QAccessible::Description), "No readings");

    ASSERT_NO_FATAL_FAILURE(StartPolling());
    EXPECT_EQ(lamp->role(), QAccessible::CheckBox);
    EXPECT_TRUE(lamp->state().readOnly);
    EXPECT_TRUE(lamp->state().checked) << form->ComLed1->isLit();
    EXPECT_EQ(lamp->text(QAccessible::Description), "connected");
    // The wait ends on the voltage point alone, so the description check relies on the same tick
    // having added its current by then.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->SeriesNap->Count() > 0; }, 5000));
    EXPECT_EQ(chart->text(QAccessible::Description), "Latest reading: voltage 12.34 V, current 0.52 A");

    // The button toggles: with the port open, this click closes it.
    ClickOpen();
    EXPECT_FALSE(lamp->state().checked);
    EXPECT_EQ(lamp->text(QAccessible::Description), "not connected");
    QTest::mouseClick(form->ButtonClear, Qt::LeftButton);
    EXPECT_EQ(chart->text(QAccessible::Description), "No readings");
}

TEST_F(FormTest, TheLampsOutlineStandsOutInADarkTheme)
{
    QPalette dark = form->palette();
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    form->setPalette(dark);
    const QImage lamp = form->ComLed1->grab().toImage();
    // Along the middle row, from the edge inwards: the background, then the outline.
    int brightest = 0;
    // Half the width is enough, since the outline is crossed on the way in from the left edge. The
    // background has a grey value of 30 and the theme's text 230, so a result above 150 cannot
    // come from the background.
    for (int x = 0; x < lamp.width() / 2; ++x)
        brightest = std::max(brightest, qGray(lamp.pixel(x, lamp.height() / 2)));
    EXPECT_GT(brightest, 150);
}

// "Clear" and "Print" work in every state of the connection.
#include "form_fixture.h"

#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <qcustomplot.h>

#include "display/chart.h"

TEST_F(FormTest, ClearEmptiesBothSeriesAndNumberingStartsAgain)
{
    ASSERT_NO_FATAL_FAILURE(StartPolling());
    // A tick adds its current after its voltage, so waiting on the current series means the
    // voltage has had its turn as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->SeriesPrad->Count() >= 2; }, 5000));
    QTest::mouseClick(form->ButtonClear, Qt::LeftButton);
    EXPECT_EQ(form->SeriesPrad->Count(), 0);
    EXPECT_EQ(form->SeriesNap->Count(), 0);

    // Polling goes on after the clear, and the next points must start at x 0 again instead of
    // continuing the old count.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->SeriesPrad->Count() >= 1; }, 3000));
    EXPECT_EQ(form->SeriesNap->XValue(0), 0);
    EXPECT_EQ(form->SeriesPrad->XValue(0), 0);

    // This click closes the port, so the second clear runs without a connection and must raise no
    // error box.
    ClickOpen();
    QTest::mouseClick(form->ButtonClear, Qt::LeftButton);
    EXPECT_EQ(form->SeriesPrad->Count(), 0);
    EXPECT_EQ(form->SeriesNap->Count(), 0);
    EXPECT_TRUE(boxes.empty()) << BoxTexts().join('\n').toStdString();
}

TEST_F(FormTest, PrintWithoutAPrinterReportsItInEveryState)
{
    // No print server answers here, so there is no default printer.
    setenv("CUPS_SERVER", dir.filePath("no-cupsd.sock").toLocal8Bit().constData(), 1);
    QTest::mouseClick(form->ButtonPrint, Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(StartPolling());
    QTest::mouseClick(form->ButtonPrint, Qt::LeftButton);

    // One box from the click before connecting, one from the click while polling; the failed print
    // leaves the timer and the port running.
    EXPECT_EQ(BoxTexts(), QStringList({"There is no default printer.", "There is no default printer."}));
    EXPECT_TRUE(form->Timer->isEnabled());
    EXPECT_TRUE(form->ComPort.Connected());
}

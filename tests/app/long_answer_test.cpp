// Answers longer than the decoding's buffers, from a supply on the line while the window polls.
#include "form_fixture.h"

#include <QTest>

#include "display/chart.h"

namespace {

std::vector<double> Values(TFastLineSeries *series)
{
    std::vector<double> values;
    for (int i = 0; i < series->Count(); ++i)
        values.push_back(series->YValue(i));
    return values;
}

} // namespace

// Where a buffer cuts the text before the value's '_', the tick plots no voltage rather than a
// plausible wrong one; where the '_' was kept, the value stands.
TEST_F(FormTest, AValueCutByTheBuffersIsNotPlotted)
{
    const std::string spaces61(61, ' ');
    const struct {
        const char *name;
        SupplyReplies replies;
        std::vector<double> voltages;  // after two ticks
    } cases[] = {
        {"61 spaces before the value", {"", "U" + spaces61 + "12.34_V\r"}, {}},
        {"a 122-byte banner read with the first answer", {std::string(122, '#'), "U12.345_V\r"},
         {static_cast<double>(12.345f)}},
        {"the underscore is the last character kept", {"", "U" + spaces61 + "7_V\r"}, {7, 7}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        supply->SetAnswers(ByQuery(c.replies));
        ASSERT_NO_FATAL_FAILURE(StartPolling());
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->SeriesPrad->Count() >= 2; }, 5000));
        ClickOpen();
        EXPECT_EQ(Values(form->SeriesNap), c.voltages);
        EXPECT_EQ(Values(form->SeriesPrad), std::vector<double>(2, static_cast<double>(0.52f)));
        QTest::mouseClick(form->ButtonClear, Qt::LeftButton);
    }
    EXPECT_TRUE(boxes.empty()) << BoxTexts().join('\n').toStdString();
}

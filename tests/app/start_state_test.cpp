// The window as the operator finds it at start.
#include "form_fixture.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <cstdio>
#include <optional>

#include <QScreen>

#include "app/com_combo_box.h"
#include "app/combo_box.h"
#include "app/com_led.h"
#include "app/timer.h"
#include "display/chart.h"

TEST_F(FormTest, WindowIsAFixedDialogWithOnlyACloseBox)
{
    EXPECT_EQ(form->windowTitle(), "Meltrion");
    EXPECT_EQ(form->size(), QSize(565, 391));
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    // At 329,104 where it fits; this screen is 800 pixels wide, so it stands just far enough
    // to the left to fit.
    const QRect area = form->screen()->availableGeometry();
    ASSERT_LT(area.width(), 329 + form->frameGeometry().width());
    EXPECT_EQ(form->frameGeometry().right(), area.right());
    EXPECT_EQ(form->pos().y(), 104);
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form->font().pointSize(), 8);
}

TEST_F(FormTest, EveryControlSitsWhereTheFormPutsIt)
{
    struct Place {
        QWidget *control;
        QWidget *parent;
        QRect geometry;
        QString caption;
    };
    const Place places[] = {
        {form->GroupBox1, form.get(), {24, 16, 313, 65}, "Config: "},
        {form->ComComboBox, form->GroupBox1, {16, 24, 72, 21}, {}},
        {form->ButtonOpen, form->GroupBox1, {104, 22, 72, 25}, "Open"},
        {form->ComLed1, form->GroupBox1, {184, 22, 25, 25}, {}},
        {form->ComboBoxTime, form->GroupBox1, {224, 24, 72, 21}, "Interval"},
        {form->Chart, form.get(), {24, 88, 521, 281}, {}},
        {form->GroupBox2, form.get(), {344, 16, 201, 65}, "Chart: "},
        {form->ButtonClear, form->GroupBox2, {16, 24, 72, 25}, "Clear"},
        {form->ButtonPrint, form->GroupBox2, {112, 24, 72, 25}, "Print"},
    };
    for (const Place &place : places) {
        SCOPED_TRACE(place.control->objectName().toStdString());
        EXPECT_EQ(place.control->parentWidget(), place.parent);
        EXPECT_EQ(place.control->geometry(), place.geometry);
        EXPECT_TRUE(place.control->isVisible());
        if (auto *box = qobject_cast<QGroupBox *>(place.control)) {
            EXPECT_EQ(box->title(), place.caption);
        }
        if (auto *button = qobject_cast<QPushButton *>(place.control)) {
            EXPECT_EQ(button->text(), place.caption);
        }
    }
    EXPECT_EQ(form->ComboBoxTime->currentText(), "Interval");
}

TEST_F(FormTest, TabGoesOpenIntervalPortClearPrint)
{
    const QStringList wanted = {"ButtonOpen", "ComboBoxTime", "ComComboBox", "ButtonClear",
                                "ButtonPrint"};
    QStringList order;
    QWidget *widget = form->ButtonOpen;
    do {
        if (wanted.contains(widget->objectName()) && !order.contains(widget->objectName()))
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != form->ButtonOpen);
    EXPECT_EQ(order, wanted);
}

TEST_F(FormTest, StartsClosedWithNothingPlotted)
{
    EXPECT_FALSE(form->ComPort.Connected());
    EXPECT_FALSE(LampLit());
    EXPECT_EQ(form->ButtonOpen->text(), "Open");
    EXPECT_FALSE(form->ComboBoxTime->isEnabled());
    EXPECT_EQ(form->ComboBoxTime->currentIndex(), -1);
    EXPECT_EQ(form->ComboBoxTime->currentText(), "Interval");
    EXPECT_EQ(form->ComboBoxTime->items(), QStringList({"1 sek.", "10 sek.", "1 min."}));
    EXPECT_FALSE(form->Timer->isEnabled());
    EXPECT_EQ(form->Timer->interval(), 1000);
    EXPECT_EQ(form->SeriesPrad, &form->Chart->Series(0));
    EXPECT_EQ(form->SeriesNap, &form->Chart->Series(1));
    EXPECT_EQ(form->SeriesPrad->Count(), 0);
    EXPECT_EQ(form->SeriesNap->Count(), 0);
    EXPECT_TRUE(boxes.empty());
}

namespace {

// The machine's serial ports by the kernel's own account, apart from the sysfs listing the
// picker is filled from: the UARTs the 8250 driver detected (in /proc/tty/driver/serial a
// placeholder reads "uart:unknown") and the USB adapters' device nodes, sorted as text
// without regard to case. None where the driver's account cannot be read (it is root's).
std::optional<QStringList> MachineSerialPorts()
{
    QStringList ports;
    QFile driver("/proc/tty/driver/serial");
    if (!driver.open(QIODevice::ReadOnly))
        return std::nullopt;
    // "0: uart:16550A port:000003F8 irq:4 tx:0 rx:0 RTS|DTR"
    for (const QByteArray &line : driver.readAll().split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.contains(" uart:") && !line.contains("uart:unknown"))
            ports << "ttyS" + QString::fromLatin1(line.left(colon));
    }
    ports << QDir("/dev").entryList({"ttyUSB*", "ttyACM*"}, QDir::System);
    ports.sort(Qt::CaseInsensitive);
    return ports;
}

}  // namespace

TEST_F(FormTest, PortPickerListsThePortsAndShowsThePortsName)
{
    QStringList listed;
    for (int index = 0; index < form->ComComboBox->count(); ++index)
        listed << form->ComComboBox->itemText(index);
    if (const std::optional<QStringList> machine = MachineSerialPorts())
        EXPECT_EQ(listed, *machine + QStringList({supplyPort, otherSupplyPort, missingPort}));
    else
        std::printf("the 8250 driver's account is unreadable: the machine's own ports are not compared\n");
    EXPECT_EQ(listed.mid(listed.size() - 3), QStringList({supplyPort, otherSupplyPort, missingPort}));

    const QString name = QString::fromStdString(form->ComPort.Port());
    EXPECT_EQ(name, "ttyS0");
    EXPECT_EQ(form->ComComboBox->currentText(), listed.contains(name) ? name : QString());
}

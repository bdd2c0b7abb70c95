// The window as the operator finds it at start.
#include "form_fixture.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QRegularExpression>
#include <cstdio>
#include <map>
#include <optional>
#include <ostream>

#include <QScreen>

#include "app/com_combo_box.h"
#include "app/combo_box.h"
#include "app/com_led.h"
#include "app/timer.h"
#include "display/chart.h"

void PrintTo(const QRect &rect, std::ostream *out)
{
    *out << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
}

namespace {

// The places that form-geometry read from app/OknoGl.ui at build time, as the scripts under X
// load them: each control's in the window's coordinates by its name, and the window's own place
// and size as "FORM".
std::map<QString, QRect> FormPlaces()
{
    std::map<QString, QRect> places;
    QFile file(FORM_GEOMETRY_PATH);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << FORM_GEOMETRY_PATH;
        return places;
    }
    static const QRegularExpression assignment(R"((\w+)_([XYWH])=(-?\d+))");
    for (auto match = assignment.globalMatch(QString::fromUtf8(file.readAll())); match.hasNext();) {
        const QRegularExpressionMatch field = match.next();
        QRect &place = places[field.captured(1)];
        const int value = field.captured(3).toInt();
        switch (field.captured(2).at(0).toLatin1()) {
        case 'X': place.moveLeft(value); break;
        case 'Y': place.moveTop(value); break;
        case 'W': place.setWidth(value); break;
        default: place.setHeight(value); break;
        }
    }
    return places;
}

}  // namespace

TEST_F(FormTest, WindowIsAFixedDialogWithOnlyACloseBox)
{
    const QRect formPlace = FormPlaces()["FORM"];
    EXPECT_EQ(form->windowTitle(), "Meltrion");
    EXPECT_EQ(form->size(), formPlace.size());
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    // At the form's place where it fits; this screen is 800 pixels wide, too narrow for it
    // there, so it stands just far enough to the left to fit.
    const QRect area = form->screen()->availableGeometry();
    ASSERT_LT(area.width(), formPlace.x() + form->frameGeometry().width());
    EXPECT_EQ(form->frameGeometry().right(), area.right());
    EXPECT_EQ(form->pos().y(), formPlace.y());
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form->font().pointSize(), 8);
}

TEST_F(FormTest, EveryControlSitsWhereTheFormPutsIt)
{
    struct Control {
        QWidget *control;
        QWidget *parent;
        QString caption;
    };
    const Control controls[] = {
        {form->GroupBox1, form.get(), "Config: "},
        {form->ComComboBox, form->GroupBox1, {}},
        {form->ButtonOpen, form->GroupBox1, "Open"},
        {form->ComLed1, form->GroupBox1, {}},
        {form->ComboBoxTime, form->GroupBox1, "Interval"},
        {form->Chart, form.get(), {}},
        {form->GroupBox2, form.get(), "Chart: "},
        {form->ButtonClear, form->GroupBox2, "Clear"},
        {form->ButtonPrint, form->GroupBox2, "Print"},
    };
    const std::map<QString, QRect> places = FormPlaces();
    for (const Control &c : controls) {
        const QString name = c.control->objectName();
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(c.control->parentWidget(), c.parent);
        const auto inForm = places.find(name);
        ASSERT_NE(inForm, places.end()) << "not in the form";
        EXPECT_EQ(QRect(c.control->mapTo(form.get(), QPoint(0, 0)), c.control->size()), inForm->second);
        EXPECT_TRUE(c.control->isVisible());
        if (auto *box = qobject_cast<QGroupBox *>(c.control)) {
            EXPECT_EQ(box->title(), c.caption);
        }
        if (auto *button = qobject_cast<QPushButton *>(c.control)) {
            EXPECT_EQ(button->text(), c.caption);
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
    ExpectClosed();
    EXPECT_EQ(form->ComboBoxTime->currentIndex(), -1);
    EXPECT_EQ(form->ComboBoxTime->currentText(), "Interval");
    EXPECT_EQ(form->ComboBoxTime->items(), QStringList({"1 sek.", "10 sek.", "1 min."}));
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

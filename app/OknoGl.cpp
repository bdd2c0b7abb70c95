#include "app/OknoGl.h"

#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QStringList>
#include <iterator>

#include "acquisition/meter_line.h"
#include "acquisition/poll_cycle.h"
#include "app/accessibility.h"
#include "app/com_combo_box.h"
#include "app/dispatch.h"
#include "app/fixed_frame.h"
#include "app/poll_worker.h"
#include "app/screen_fit.h"
#include "app/timer.h"
#include "display/chart.h"

TForm1 *Form1 = nullptr;

namespace {

// The poll intervals, as ComboBoxTime lists them (in this order) and as the timer takes them.
struct PollInterval {
    const char *text;
    int milliseconds;
};
constexpr PollInterval kIntervals[] = {{"1 sek.", 1000}, {"10 sek.", 10000}, {"1 min.", 60000}};

// Where the window stands on the screen. OknoGl.ui gives the form this place too, but uic
// keeps only the size of a form's own geometry, so the place is given here.
constexpr QPoint kFormPlace(329, 104);

} // namespace

TForm1::TForm1(QWidget *parent) : QWidget(parent)
{
    // Before the components exist: the first event about one makes its interface for good.
    installAccessibility();
    setupUi(this);
    Timer = new TTimer(this);
    poller_ = std::make_unique<PollWorker>(ComPort);
    QStringList intervals;
    for (const PollInterval &interval : kIntervals)
        intervals << QString::fromLatin1(interval.text);
    ComboBoxTime->setItems(intervals);
    SeriesPrad = &Chart->Series(0);
    SeriesNap = &Chart->Series(1);

    giveDialogBorder(*this);
    new ScreenFit(*this, kFormPlace);
    setWindowIcon(QIcon::fromTheme(QStringLiteral("meltrion"), QIcon(QStringLiteral(":/meltrion.svg"))));
    setErrorBoxOwner(this);

    ComComboBox->setComPort(ComPort);
    connect(ComComboBox, &TComComboBox::portAboutToChange, poller_.get(), &PollWorker::takeBackPort);
    ComLed1->setComPort(ComPort);

    Chart->setAccessibleName(QStringLiteral("Chart"));
    // Screen readers on Linux name a combo box by its text and take its label from a label
    // whose buddy it is; the form has no room for one to be seen.
    auto *portLabel = new QLabel(QStringLiteral("Port"), GroupBox1);
    portLabel->setBuddy(ComComboBox);
    portLabel->hide();
    describeReadings();

    auto handler = [this](void (TForm1::*method)(), Cause cause = Cause::Operator) {
        return [this, method, cause] { dispatch([this, method] { (this->*method)(); }, cause); };
    };
    connect(ButtonOpen, &QPushButton::clicked, this, handler(&TForm1::ButtonOpenClick));
    connect(ComboBoxTime, &TComboBox::OnSelect, this, handler(&TForm1::ComboBoxTimeSelect));
    connect(Timer, &TTimer::OnTimer, this, handler(&TForm1::TimerTimer, Cause::Timer));
    connect(ButtonClear, &QPushButton::clicked, this, handler(&TForm1::ButtonClearClick));
    connect(ButtonPrint, &QPushButton::clicked, this, handler(&TForm1::ButtonPrintClick));
    connect(poller_.get(), &PollWorker::tickEnded, this, [this](const TickOutcome &outcome) {
        dispatch([this, &outcome] { tickEnded(outcome); }, Cause::Timer);
        describeReadings();
    });
    // After the handler, which is connected first and so runs first.
    connect(ButtonClear, &QPushButton::clicked, this, &TForm1::describeReadings);
}

void TForm1::describeReadings()
{
    Chart->setAccessibleDescription(latestReadingText(*SeriesNap, *SeriesPrad));
}

TForm1::~TForm1() = default;

void TForm1::closeEvent(QCloseEvent *event)
{
    // A close that fails keeps the window open, as with any handler that raises.
    if (dispatch([this] { FormClose(); }))
        event->accept();
    else
        event->ignore();
}

void TForm1::ButtonOpenClick()
{
    poller_->takeBackPort();
    if (ComPort.Connected()) {
        ComPort.Close();
        Timer->setEnabled(false);
        ButtonOpen->setText(QStringLiteral("Open"));
        ComboBoxTime->setEnabled(false);
    } else {
        ComPort.Open();
        ButtonOpen->setText(QStringLiteral("Close"));
        PortLine<TComPort> line(ComPort);
        greetSupply(line);
        ComboBoxTime->setEnabled(true);
    }
}

void TForm1::TimerTimer()
{
    poller_->startTick();
}

void TForm1::tickEnded(const TickOutcome &outcome)
{
    for (const TickOutcome::Point &point : outcome.points)
        (point.voltage ? SeriesNap : SeriesPrad)->AddY(point.value, point.label, point.colour);
    if (outcome.error)
        std::rethrow_exception(outcome.error);
}

void TForm1::FormClose()
{
    Timer->setEnabled(false);
    poller_->takeBackPort();
    ComPort.Close();
}

void TForm1::ComboBoxTimeSelect()
{
    const int index = ComboBoxTime->currentIndex();
    if (index >= 0 && index < int(std::size(kIntervals)))
        Timer->setInterval(kIntervals[index].milliseconds);
    Timer->setEnabled(true);
}

void TForm1::ButtonClearClick()
{
    SeriesPrad->Clear();
    SeriesNap->Clear();
}

void TForm1::ButtonPrintClick()
{
    Chart->Print();
}

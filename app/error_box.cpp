#include "app/error_box.h"

#include <QElapsedTimer>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "acquisition/error_text.h"
#include "app/app_title.h"
#include "app/error_details.h"
#include "app/fixed_frame.h"
#include "app/screen_fit.h"

namespace {

QMessageBox *makeDialog(const ErrorBox &box)
{
    auto *dialog = new QMessageBox(QMessageBox::Critical, box.caption, box.text, QMessageBox::Ok);
    dialog->setTextFormat(Qt::PlainText);
    dialog->setInformativeText(box.details);
    return dialog;
}

QString detailsWithCount(const QString &details, int times)
{
    if (times < 2)
        return details;
    const QString count = QStringLiteral("This has happened %1 times.").arg(times);
    return details.isEmpty() ? count : details + QStringLiteral("\n\n") + count;
}

// After the operator dismisses a box that a tick raised, no tick opens a box for this long,
// whatever it fails with: at "1 sek." a box that came back at once would be modal again before
// the operator reached "Close", and a line that drops during the answer wait fails first in
// one call and then, on every later tick, in another. The repeats meanwhile are counted by
// their text, in the box that each opens with its first repeat after the wait.
constexpr std::chrono::milliseconds kRespite{5000};

// How much further down and right than the title bar's height each further box on screen
// opens, so that none covers the text of one before it.
constexpr int kCascadeMargin = 24;

// An error's box: open, or dismissed and holding its repeats through the respite.
struct BoxState {
    ErrorBox box;
    QPointer<QMessageBox> dialog;
    QPoint placedAt;     // where its frame was asked to stand
    unsigned opened = 0;  // its place in the order the boxes on screen opened
    int times = 0;       // how often the error has happened since its box last opened
    int held = 0;        // repeats while a respite held its box back
    bool tickSeen = false;  // a tick raised the open box, or repeated the error while it was open
};

// The boxes by their text. A failure that repeats with every tick would otherwise pile up
// one box per tick, each to be clicked away, until memory runs out.
std::map<QString, BoxState> &boxStates()
{
    static std::map<QString, BoxState> boxes;
    return boxes;
}

// Since the operator last dismissed a box that a tick had raised or repeated.
QElapsedTimer &sinceTickBoxDismissed()
{
    static QElapsedTimer elapsed;
    return elapsed;
}

bool inRespite()
{
    return sinceTickBoxDismissed().isValid() && sinceTickBoxDismissed().elapsed() < kRespite.count();
}

QPointer<QWidget> &owner()
{
    static QPointer<QWidget> window;
    return window;
}

// A title bar's height: the owner's, as its window manager drew it, or the style's where
// the frame is not known (not yet drawn, or drawn by the compositor on Wayland).
int titleBarHeight(const QWidget *window)
{
    const int drawn = window && window->windowHandle() ? window->windowHandle()->frameMargins().top() : 0;
    return drawn > 0 ? drawn : QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
}

// Centred over the owner (over the screen without one), each box further down and right
// than every one already there by more than a title bar, and fitted to the screen.
QPoint place(QMessageBox &dialog)
{
    const QWidget *window = owner();
    const QScreen *screen = window ? window->screen() : QGuiApplication::primaryScreen();
    const QRect over = window ? window->frameGeometry() : screen ? screen->availableGeometry() : QRect();
    dialog.adjustSize();
    QPoint at = over.center() - QPoint(dialog.width() / 2, dialog.height() / 2);
    const int step = titleBarHeight(window) + kCascadeMargin;
    for (const auto &[text, state] : boxStates())
        if (state.dialog && state.dialog != &dialog && state.dialog->isVisible())
            at = QPoint(std::max(at.x(), state.placedAt.x() + step), std::max(at.y(), state.placedAt.y() + step));
    new ScreenFit(dialog, at);
    return at;
}

// The open boxes in the order they opened.
std::vector<QMessageBox *> boxesInOrder()
{
    std::vector<const BoxState *> open;
    for (const auto &[text, state] : boxStates())
        if (state.dialog && state.dialog->isVisible())
            open.push_back(&state);
    std::sort(open.begin(), open.end(), [](const BoxState *a, const BoxState *b) { return a->opened < b->opened; });
    std::vector<QMessageBox *> boxes;
    for (const BoxState *state : open)
        boxes.push_back(state->dialog);
    return boxes;
}

// Keeps the boxes above their window, the last opened on top, whatever the window manager
// raises: Qt gives input to the last modal box only, and a click on the window raises it on
// some (sway: over its own box, which it hides), a click on a box raises that box on others.
class BoxesOnTop : public QObject {
public:
    using QObject::QObject;

    static BoxesOnTop &instance()
    {
        static BoxesOnTop keeper;
        return keeper;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // On X, Qt passes the window's activation on to the last box, which some window
        // managers then activate without raising it over the others.
        if (event->type() == QEvent::WindowActivate && !pending_ && !boxesInOrder().empty()) {
            pending_ = true;
            QMetaObject::invokeMethod(this, &BoxesOnTop::restack, Qt::QueuedConnection);
        }
        (void)watched;
        return QObject::eventFilter(watched, event);
    }

private:
    void restack()
    {
        pending_ = false;
        const std::vector<QMessageBox *> boxes = boxesInOrder();
        if (boxes.empty())
            return;
        for (QMessageBox *box : boxes)
            box->raise();
        if (QApplication::activeWindow() != boxes.back())
            boxes.back()->activateWindow();
        if (QGuiApplication::platformName() == QLatin1String("wayland") && !remapping_)
            QTimer::singleShot(kCompositorsOwnHandOver, this, &BoxesOnTop::mapTheLastBoxAnewIfHidden);
    }

    // Wayland gives a client no way to raise a window, and a compositor may keep a click's focus
    // on the window it raised over its box (sway, which only marks the box's activation request
    // urgent). A window mapped anew goes on top with the focus: the last box is shown again once
    // the compositor has left the focus on the window the boxes block for a while (kwin hands it on
    // to the box itself), and only once for each such activation, as a compositor that does not
    // focus new windows would otherwise have it shown again and again.
    void mapTheLastBoxAnewIfHidden()
    {
        const std::vector<QMessageBox *> boxes = boxesInOrder();
        const QWindow *focused = QGuiApplication::focusWindow();
        if (boxes.empty() || !focused || !owner() || focused != owner()->windowHandle())
            return;
        remapping_ = true;
        QMessageBox *box = boxes.back();
        box->hide();
        box->show();
        QTimer::singleShot(kCompositorsOwnHandOver, this, [this] { remapping_ = false; });
    }

    static constexpr std::chrono::milliseconds kCompositorsOwnHandOver{200};
    bool pending_ = false;
    bool remapping_ = false;
};

void open(BoxState &state, const QString &text)
{
    static unsigned opened = 0;
    // Not exec(): a failure that repeats with every tick would otherwise stack one nested
    // event loop per tick until the stack runs out.
    QMessageBox *dialog = makeDialog(state.box);
    dialog->setParent(owner(), dialog->windowFlags());
    dialog->setInformativeText(detailsWithCount(state.box.details, state.times));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    state.dialog = dialog;
    state.held = 0;
    state.opened = ++opened;
    dialog->installEventFilter(&BoxesOnTop::instance());
    QObject::connect(dialog, &QDialog::finished, [dialog, text] {
        std::map<QString, BoxState> &states = boxStates();
        if (auto found = states.find(text);
            found != states.end() && found->second.dialog == dialog && found->second.tickSeen)
            sinceTickBoxDismissed().start();
    });
    state.placedAt = place(*dialog);
    new FixedFrame(*dialog);
    dialog->show();
}

} // namespace

QString errorBoxText(const std::string &message)
{
    return QString::fromStdString(errorText(message));
}

ErrorBox makeErrorBox(const std::string &message, int osCode)
{
    ErrorBox box{applicationTitle(), errorBoxText(message), {}};
    if (osCode != 0)
        box.details = errorDetails(message, osCode);
    return box;
}

namespace {

// The boxes' account is the window's: they close with it, and a window built anew starts
// without repeats or respite.
void forgetTheBoxes()
{
    boxStates().clear();
    sinceTickBoxDismissed().invalidate();
}

} // namespace

void setErrorBoxOwner(QWidget *window)
{
    forgetTheBoxes();
    owner() = window;
    if (window) {
        QObject::connect(window, &QObject::destroyed, forgetTheBoxes);
        window->installEventFilter(&BoxesOnTop::instance());
    }
}

QList<QMessageBox *> shownBoxes()
{
    QList<QMessageBox *> shown;
    for (auto &[text, state] : boxStates())
        if (state.dialog && state.dialog->isVisible())
            shown << state.dialog;
    return shown;
}

void showErrorBox(const ErrorBox &box)
{
    BoxState &state = boxStates()[box.text];
    if (state.dialog && state.dialog->isVisible()) {
        state.tickSeen = state.tickSeen || box.byTheTimer;
        state.dialog->setInformativeText(detailsWithCount(state.box.details, ++state.times));
        return;
    }
    if (box.byTheTimer && inRespite()) {
        ++state.held;
        return;
    }
    state.box = box;
    state.times = state.held + 1;
    state.tickSeen = box.byTheTimer;
    open(state, box.text);
}

void showErrorBoxAndWait(const ErrorBox &box)
{
    std::unique_ptr<QMessageBox> dialog(makeDialog(box));
    dialog->exec();
}

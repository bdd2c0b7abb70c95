#include "app/error_box.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>

#include "acquisition/error_text.h"
#include "app/app_title.h"
#include "app/error_details.h"
#include "app/fixed_frame.h"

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

// After its box is dismissed, an error of the timer that repeats waits this long before its
// box opens again: at "1 sek." a box that came back at once would be modal again before the
// operator reached "Close". The repeats meanwhile are counted in the box that opens with the
// first repeat after the wait.
constexpr std::chrono::milliseconds kRespite{5000};

// How far each further box on screen sits from the one before, so that none hides another.
constexpr int kCascadeStep = 24;

// An error's box: open, or dismissed and holding its repeats through the respite.
struct BoxState {
    ErrorBox box;
    QPointer<QMessageBox> dialog;
    int times = 0;       // how often the error has happened since its box last opened
    int held = 0;        // repeats in the respite after it was dismissed
    QElapsedTimer sinceDismissed;
};

// The boxes by their text. A failure that repeats with every tick would otherwise pile up
// one box per tick, each to be clicked away, until memory runs out.
std::map<QString, BoxState> &boxStates()
{
    static std::map<QString, BoxState> boxes;
    return boxes;
}

QPointer<QWidget> &owner()
{
    static QPointer<QWidget> window;
    return window;
}

// Centred over the owner (over the screen without one), each box further down and right
// than any already there.
void place(QMessageBox &dialog)
{
    const QWidget *window = owner();
    const QScreen *screen = window ? window->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const QRect over = window ? window->frameGeometry() : area;
    dialog.adjustSize();
    QPoint at = over.center() - QPoint(dialog.width() / 2, dialog.height() / 2);
    const QList<QMessageBox *> others = shownBoxes();
    while (std::any_of(others.begin(), others.end(),
                       [&](const QMessageBox *other) { return other != &dialog && other->pos() == at; }))
        at += QPoint(kCascadeStep, kCascadeStep);
    if (!area.isEmpty()) {
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - dialog.width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - dialog.height())));
    }
    dialog.move(at);
}

void open(BoxState &state, const QString &text)
{
    // Not exec(): a failure that repeats with every tick would otherwise stack one nested
    // event loop per tick until the stack runs out.
    QMessageBox *dialog = makeDialog(state.box);
    dialog->setParent(owner(), dialog->windowFlags());
    dialog->setInformativeText(detailsWithCount(state.box.details, state.times));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    state.dialog = dialog;
    state.held = 0;
    QObject::connect(dialog, &QDialog::finished, [dialog, text] {
        std::map<QString, BoxState> &states = boxStates();
        if (auto found = states.find(text); found != states.end() && found->second.dialog == dialog)
            found->second.sinceDismissed.start();
    });
    place(*dialog);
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
        box.details = errorDetails(osCode);
    return box;
}

void setErrorBoxOwner(QWidget *window)
{
    owner() = window;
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
        state.dialog->setInformativeText(detailsWithCount(state.box.details, ++state.times));
        return;
    }
    if (box.byTheTimer && state.sinceDismissed.isValid() && state.sinceDismissed.elapsed() < kRespite.count()) {
        ++state.held;
        return;
    }
    state.box = box;
    state.times = state.held + 1;
    open(state, box.text);
}

void showErrorBoxAndWait(const ErrorBox &box)
{
    std::unique_ptr<QMessageBox> dialog(makeDialog(box));
    dialog->exec();
}

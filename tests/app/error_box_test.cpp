// What the error box says, and how every handler's error gets there.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/app_title.h"
#include "app/dispatch.h"
#include "app/error_box.h"
#include "serial/com_port_error.h"
#include "form_fixture.h"

// The full-stop rule itself is tested with ErrorText; here, that the box applies it and keeps
// the message's UTF-8.
TEST(ErrorBox, TheTextIsTheMessageWithItsFullStop)
{
    EXPECT_EQ(errorBoxText("Pr\xC4\x85""d \xC4\x85"), QString::fromUtf8("Pr\xC4\x85""d \xC4\x85."));
    EXPECT_EQ(errorBoxText("Unable to open com port (win error code: 2)"),
              QString("Unable to open com port (win error code: 2)"));
}

TEST(ErrorBox, AnOsCodeAddsTheSystemsDescriptionAndTheHintOfWhatItMeansForThePort)
{
    EXPECT_EQ(makeErrorBox("There is no default printer", 0).details, QString());

    const QString held = "Another program is holding the port. Close it, or pick another port.";
    const QString denied = "Your user account may not use this port. Serial ports usually belong to the group "
                           "\"dialout\": add yourself with \"sudo adduser $USER dialout\", then log out and in again.";
    const std::pair<int, QString> cases[] = {
        {ENOENT, "No such port: unplugged, or another name?"},
        {EIO, "The line was lost: adapter unplugged?"},
        {EACCES, denied},
        {EPERM, denied},
        {EBUSY, held},
        {EWOULDBLOCK, held},
        {ENOTTY, "Not a serial port"},
        {ETIMEDOUT, "The bytes did not leave the port in time"},
        {EINVAL, ""},
    };
    for (const auto &[code, hint] : cases) {
        const QString description = QString::fromLocal8Bit(std::strerror(code)) + '.';
        EXPECT_EQ(makeErrorBox("Unable to open com port (win error code: N)", code).details,
                  hint.isEmpty() ? description : description + '\n' + hint)
            << code;
    }
}

namespace {

QMessageBox *OpenBox(const QString &text)
{
    QMessageBox *found = nullptr;
    for (QMessageBox *box : VisibleErrorBoxes())
        if (box->text() == text) {
            EXPECT_EQ(found, nullptr) << "two boxes say " << text.toStdString();
            found = box;
        }
    return found;
}

void DismissAll()
{
    for (QMessageBox *box : VisibleErrorBoxes())
        box->button(QMessageBox::Ok)->click();
    QApplication::processEvents();
}

} // namespace

// A failure that repeats while its box is open counts in that box; another error gets its own.
TEST(ErrorBox, ARepeatWhileItsBoxIsOpenIsCountedThereInsteadOfOpeningAnother)
{
    const ErrorBox lost = makeErrorBox("WriteFile function failed (win error code: 5)", EIO);
    const ErrorBox denied = makeErrorBox("Unable to open com port (win error code: 13)", EACCES);
    const ErrorBox overflow = makeErrorBox("Floating point overflow", 0);
    const struct {
        const ErrorBox &box;
        int times;
        QString details;
    } cases[] = {
        {lost, 3, lost.details + "\n\nThis has happened 3 times."},
        {denied, 2, denied.details + "\n\nThis has happened 2 times."},  // the hint stays
        {overflow, 4, "This has happened 4 times."},
        {makeErrorBox("There is no default printer", 0), 1, ""},
    };
    for (int round = 0; round < 4; ++round)
        for (const auto &c : cases)
            if (round < c.times)
                showErrorBox(c.box);

    EXPECT_EQ(VisibleErrorBoxes().size(), std::size(cases));
    for (const auto &c : cases) {
        QMessageBox *box = OpenBox(c.box.text);
        ASSERT_NE(box, nullptr) << c.box.text.toStdString();
        EXPECT_EQ(box->informativeText(), c.details) << c.box.text.toStdString();
    }

    // No two boxes lie exactly on one another.
    QList<QPoint> places;
    for (QMessageBox *box : VisibleErrorBoxes()) {
        EXPECT_FALSE(places.contains(box->pos())) << box->text().toStdString();
        places << box->pos();
    }
    DismissAll();
    EXPECT_TRUE(VisibleErrorBoxes().isEmpty());
}

// After OK on a box that a tick raised, no tick's error opens a box for longer than the
// operator takes to reach "Close", whatever its text: a line that drops during the answer
// wait fails first in ClearCommError and then in WriteFile. Each text is counted meanwhile;
// the operator's own action that fails still gets its box at once.
TEST(ErrorBox, ADismissedTickErrorHoldsBackEveryTickErrorForARespite)
{
    ErrorBox first = makeErrorBox("ClearCommError function failed (win error code: 5)", EIO);
    first.byTheTimer = true;
    ErrorBox later = makeErrorBox("WriteFile function failed (win error code: 5)", EIO);
    later.byTheTimer = true;
    const ErrorBox print = makeErrorBox("There is no default printer", 0);
    showErrorBox(print);
    ASSERT_NE(OpenBox(print.text), nullptr);
    OpenBox(print.text)->button(QMessageBox::Ok)->click();
    QApplication::processEvents();
    showErrorBox(print);
    EXPECT_NE(OpenBox(print.text), nullptr) << "the operator's click went unanswered";
    DismissAll();

    showErrorBox(first);
    ASSERT_NE(OpenBox(first.text), nullptr);
    OpenBox(first.text)->button(QMessageBox::Ok)->click();
    QApplication::processEvents();

    QElapsedTimer sinceDismissed;
    sinceDismissed.start();
    int repeats = 0;
    showErrorBox(first);  // once more, as a tick already under way when OK was clicked
    while (sinceDismissed.elapsed() < 3200) {  // ticks at "1 sek." and faster
        showErrorBox(later);
        ++repeats;
        EXPECT_TRUE(VisibleErrorBoxes().isEmpty()) << "a box after " << sinceDismissed.elapsed() << " ms";
        QTest::qWait(250);
    }
    // The operator's own action meanwhile; its box, dismissed, does not lengthen the respite.
    showErrorBox(print);
    EXPECT_NE(OpenBox(print.text), nullptr);
    DismissAll();

    // The first repeat after the respite opens the box, with the count of all since the OK.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        showErrorBox(later);
        ++repeats;
        return OpenBox(later.text) != nullptr;
    }, 4000));
    EXPECT_GE(sinceDismissed.elapsed(), 5000);
    EXPECT_EQ(OpenBox(later.text)->informativeText(),
              later.details + QStringLiteral("\n\nThis has happened %1 times.").arg(repeats));
    // The other text, held as well, opens with its own count on its next repeat.
    showErrorBox(first);
    ASSERT_NE(OpenBox(first.text), nullptr);
    EXPECT_EQ(OpenBox(first.text)->informativeText(), first.details + "\n\nThis has happened 2 times.");
    EXPECT_NE(OpenBox(first.text)->pos(), OpenBox(later.text)->pos());
    DismissAll();
}

TEST(ErrorBox, TitleIsTheExecutablesNameCutAtItsFirstDot)
{
    EXPECT_EQ(applicationTitle("/usr/bin/Meltrion"), "Meltrion");
    EXPECT_EQ(applicationTitle("/opt/x.y/MELTRION.bin.old"), "Meltrion");
    EXPECT_EQ(applicationTitle("meltrion"), "meltrion");
    EXPECT_EQ(applicationTitle("/home/op/bin/PsuWatch"), "Psuwatch");
    // This test program is built as "Meltrion.app-tests".
    EXPECT_EQ(applicationTitle(), "Meltrion");
}

TEST(Dispatch, EveryKindOfErrorEndsTheHandlerAndIsShown)
{
    std::vector<ErrorBox> shown;
    const ErrorBoxPresenter previous = setErrorBoxPresenter([&](const ErrorBox &box) { shown.push_back(box); });
    bool after = false;
    EXPECT_FALSE(dispatch([&] { throw EComPort("ReadFile function failed", EIO); after = true; }));
    EXPECT_FALSE(dispatch([] { throw std::runtime_error("Floating point overflow"); }));
    EXPECT_FALSE(dispatch([] { throw 42; }));
    EXPECT_TRUE(dispatch([] {}));
    EXPECT_FALSE(dispatch([] { throw EComPort("WriteFile function failed", EIO); }, Cause::Timer));
    setErrorBoxPresenter(previous);

    EXPECT_FALSE(after);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_TRUE(shown.back().byTheTimer);
    shown.pop_back();
    EXPECT_EQ(shown[0].text, "ReadFile function failed (win error code: 5)");
    EXPECT_TRUE(shown[0].details.startsWith(QString::fromLocal8Bit(std::strerror(EIO))));
    EXPECT_EQ(shown[1].text, "Floating point overflow.");
    EXPECT_EQ(shown[1].details, QString());
    EXPECT_EQ(shown[2].text, "");
    for (const ErrorBox &box : shown) {
        EXPECT_EQ(box.caption, "Meltrion");
        EXPECT_FALSE(box.byTheTimer);
    }
}

TEST(Dispatch, TheBoxIsAnErrorWithOneOkButtonAndDoesNotWait)
{
    EXPECT_FALSE(dispatch([] { throw std::runtime_error("There is no default printer"); }));
    QMessageBox *box = OpenBox("There is no default printer.");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Meltrion");
    EXPECT_EQ(box->text(), "There is no default printer.");
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    box->button(QMessageBox::Ok)->click();
    QApplication::processEvents();
}

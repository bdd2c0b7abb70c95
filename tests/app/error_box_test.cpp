// What the error box says, and how every handler's error gets there.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "app/app_title.h"
#include "app/dispatch.h"
#include "app/error_box.h"
#include "serial/com_port_error.h"

TEST(ErrorBox, AFullStopFollowsAMessageEndingAboveTheFullStopsCode)
{
    const struct {
        const char *message;
        const char *shown;
    } cases[] = {
        {"Floating point overflow", "Floating point overflow."},
        {"Unable to open com port (win error code: 2)", "Unable to open com port (win error code: 2)"},
        {"Already said.", "Already said."},
        {"ends in a dash -", "ends in a dash -"},  // '-' comes before '.'
        {"ends in a slash /", "ends in a slash /."},
        {"Pr\xC4\x85""d \xC4\x85", "Pr\xC4\x85""d \xC4\x85."},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ErrorBoxText(c.message), QString::fromUtf8(c.shown)) << c.message;
}

TEST(ErrorBox, AnOsCodeAddsTheSystemsDescriptionAndAHintForAccessAndBusy)
{
    EXPECT_EQ(MakeErrorBox("There is no default printer", 0).details, QString());

    const ErrorBox missing = MakeErrorBox("Unable to open com port (win error code: 2)", ENOENT);
    EXPECT_EQ(missing.details, QString::fromLocal8Bit(std::strerror(ENOENT)) + '.');

    const ErrorBox denied = MakeErrorBox("Unable to open com port (win error code: 13)", EACCES);
    EXPECT_TRUE(denied.details.startsWith(QString::fromLocal8Bit(std::strerror(EACCES))));
    EXPECT_TRUE(denied.details.contains("dialout"));

    for (int busy : {EBUSY, EWOULDBLOCK}) {
        const ErrorBox held = MakeErrorBox("Unable to open com port", busy);
        EXPECT_TRUE(held.details.contains("Another program")) << busy;
    }
}

TEST(ErrorBox, TitleIsTheExecutablesNameCutAtItsFirstDot)
{
    EXPECT_EQ(ApplicationTitle("/usr/bin/Meltrion"), "Meltrion");
    EXPECT_EQ(ApplicationTitle("/opt/x.y/MELTRION.bin.old"), "Meltrion");
    EXPECT_EQ(ApplicationTitle("meltrion"), "meltrion");
    EXPECT_EQ(ApplicationTitle("/home/op/bin/PsuWatch"), "Psuwatch");
    // This test program is built as "Meltrion.app-tests".
    EXPECT_EQ(ApplicationTitle(), "Meltrion");
}

TEST(Dispatch, EveryKindOfErrorEndsTheHandlerAndIsShown)
{
    std::vector<ErrorBox> shown;
    const ErrorBoxPresenter previous = SetErrorBoxPresenter([&](const ErrorBox &box) { shown.push_back(box); });
    bool after = false;
    EXPECT_FALSE(Dispatch([&] { throw EComPort("ReadFile function failed", EIO); after = true; }));
    EXPECT_FALSE(Dispatch([] { throw std::runtime_error("Floating point overflow"); }));
    EXPECT_FALSE(Dispatch([] { throw 42; }));
    EXPECT_TRUE(Dispatch([] {}));
    SetErrorBoxPresenter(previous);

    EXPECT_FALSE(after);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, "ReadFile function failed (win error code: 5)");
    EXPECT_TRUE(shown[0].details.startsWith(QString::fromLocal8Bit(std::strerror(EIO))));
    EXPECT_EQ(shown[1].text, "Floating point overflow.");
    EXPECT_EQ(shown[1].details, QString());
    EXPECT_EQ(shown[2].text, "");
    for (const ErrorBox &box : shown)
        EXPECT_EQ(box.caption, "Meltrion");
}

TEST(Dispatch, TheBoxIsAnErrorWithOneOkButtonAndDoesNotWait)
{
    EXPECT_FALSE(Dispatch([] { throw std::runtime_error("There is no default printer"); }));
    QMessageBox *box = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<QMessageBox *>(window); found && found->isVisible())
            box = found;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Meltrion");
    EXPECT_EQ(box->text(), "There is no default printer.");
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    box->button(QMessageBox::Ok)->click();
    QApplication::processEvents();
}

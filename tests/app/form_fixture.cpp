/*
 * Builds the main window against two simulated supplies, reached through links in a temporary
 * directory, and drives it with mouse and key events sent to its widgets. Both pickers are worked
 * through ChooseFromList; Connect builds on PickPort and ClickOpen, and StartPolling on Connect. A
 * fatal assertion in a helper ends only that helper, so callers that must stop with it wrap the
 * call in ASSERT_NO_FATAL_FAILURE.
 */
#include "form_fixture.h"

#include <QAbstractItemView>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include "app/com_combo_box.h"
#include "app/combo_box.h"
#include "app/com_led.h"

void FormTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    supply = MakeSupply();
    otherSupply = MakeSupply();
    supplyPort = dir.filePath("psu1");
    otherSupplyPort = dir.filePath("psu2");
    missingPort = dir.filePath("gone");
    ASSERT_TRUE(QFile::link(QString::fromStdString(supply->SlavePath()), supplyPort));
    ASSERT_TRUE(QFile::link(QString::fromStdString(otherSupply->SlavePath()), otherSupplyPort));
    // Set before the window is constructed, so that its picker can list the names. The third name
    // is listed although no link was made for it.
    qputenv("MELTRION_PORTS", (supplyPort + ':' + otherSupplyPort + ':' + missingPort).toLocal8Bit());

    // In place before the window exists, so that a failure during its construction is caught too.
    // The presenter it replaces is kept for TearDown.
    previousPresenter_ = setErrorBoxPresenter([this](const ErrorBox &box) { boxes.push_back(box); });
    form = std::make_unique<TForm1>();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
}

void FormTest::TearDown()
{
    // The window goes first: a box raised while it is destroyed still lands in boxes. The
    // presenter captures this fixture, so it must be replaced before the fixture is gone.
    form.reset();
    setErrorBoxPresenter(previousPresenter_);
}

std::unique_ptr<FarEnd> FormTest::MakeSupply()
{
    FarEnd::Options options;
    options.holdLineOpen = true;
    return std::make_unique<FarEnd>(ByQuery(), options);
}

void FormTest::PickPort(const QString &name)
{
    const int index = form->ComComboBox->findText(name);
    // findText gives -1 for a name that is not in the list.
    ASSERT_GE(index, 0) << name.toStdString() << " is not listed";
    ASSERT_NO_FATAL_FAILURE(ChooseFromList(form->ComComboBox, index));
    ASSERT_EQ(form->ComComboBox->currentText(), name);
}

void FormTest::ClickOpen()
{
    QTest::mouseClick(form->ButtonOpen, Qt::LeftButton);
}

void FormTest::ChooseInterval(int index)
{
    ASSERT_NO_FATAL_FAILURE(ChooseFromList(form->ComboBoxTime, index));
}

void FormTest::ChooseFromList(QComboBox *box, int index)
{
    box->showPopup();
    QAbstractItemView *list = box->view();
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->isVisible(); }, 2000));
    const QRect item = list->visualRect(list->model()->index(index, 0));
    // The list is not scrolled here, so an item outside the viewport fails the test instead of
    // being missed by the click.
    ASSERT_TRUE(list->viewport()->rect().contains(item.center()));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    ASSERT_TRUE(QTest::qWaitFor([list] { return !list->isVisible(); }, 2000));
}

void FormTest::TypeIntoInterval(const QString &keys)
{
    QTest::keyClicks(form->ComboBoxTime, keys);
}

void FormTest::EmptyIntervalBox()
{
    QTest::keyClick(form->ComboBoxTime, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(form->ComboBoxTime, Qt::Key_Backspace);
    ASSERT_EQ(form->ComboBoxTime->currentText(), QString());
}

void FormTest::Connect()
{
    PickPort(supplyPort);
    ClickOpen();
    ASSERT_TRUE(form->ComPort.Connected());
}

void FormTest::StartPolling()
{
    Connect();
    ChooseInterval(0);
    ASSERT_TRUE(form->Timer->isEnabled());
}

bool FormTest::LampLit() const
{
    const QImage lamp = form->ComLed1->grab().toImage();
    const QColor centre = lamp.pixelColor(lamp.width() / 2, lamp.height() / 2);
    // Green must stand out, not just be bright: a light grey of 200, 200, 200 passes the first
    // test and fails the other two.
    return centre.green() > 160 && centre.red() < 80 && centre.blue() < 80;
}

void FormTest::ExpectClosed() const
{
    EXPECT_FALSE(form->ComPort.Connected());
    EXPECT_FALSE(LampLit());
    EXPECT_EQ(form->ButtonOpen->text(), "Open");
    EXPECT_FALSE(form->ComboBoxTime->isEnabled());
    EXPECT_FALSE(form->Timer->isEnabled());
}

QStringList FormTest::BoxTexts() const
{
    QStringList texts;
    for (const ErrorBox &box : boxes)
        texts << box.text;
    return texts;
}

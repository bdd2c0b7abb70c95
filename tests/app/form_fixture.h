#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <ostream>
#include <memory>
#include <vector>

#include "app/OknoGl.h"
#include "app/com_combo_box.h"
#include "app/com_led.h"
#include "app/combo_box.h"
#include "app/dispatch.h"
#include "app/timer.h"
#include "display/chart.h"
#include "tests/support/far_end.h"
#include "tests/support/visible_error_boxes.h"

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}


// The main window built as at start-up, with two simulated supplies and a port name that
// does not exist listed in the port picker (MELTRION_PORTS), and every error box caught
// instead of shown. The system's own ports stay untouched: ttyS0 is the console here.
class FormTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // What the operator does.
    // A supply that answers "u?\r" and "i?\r" and keeps the line up between the window's opens.
    static std::unique_ptr<FarEnd> MakeSupply();

    void PickPort(const QString &name);       // clicks the name in the port picker's list
    void ClickOpen();                         // clicks "Open" / "Close"
    void ChooseInterval(int index);           // clicks an item of the interval picker's list
    void TypeIntoInterval(const QString &keys);
    void EmptyIntervalBox();                  // selects all of its text and deletes it
    void Connect();                           // picks the supply and clicks "Open"
    void StartPolling();                      // connects and chooses "1 sek."

    // What the operator sees.
    bool LampLit() const;
    QStringList BoxTexts() const;
    // Disconnected as the window shows it: the lamp dark, "Open", the interval picker disabled
    // and no timer running.
    void ExpectClosed() const;

    QTemporaryDir dir;
    std::unique_ptr<FarEnd> supply;
    std::unique_ptr<FarEnd> otherSupply;
    QString supplyPort;       // a link to supply's pseudo-terminal
    QString otherSupplyPort;  // a link to otherSupply's
    QString missingPort;      // nothing there
    std::vector<ErrorBox> boxes;
    std::unique_ptr<TForm1> form;

private:
    void ChooseFromList(QComboBox *box, int index);

    ErrorBoxPresenter previousPresenter_;
};

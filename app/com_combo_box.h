#pragma once

#include <QElapsedTimer>
#include <QString>

#include "app/picker.h"

class TComPort;

// The port picker: a drop-down list of the machine's serial ports, read once when it is
// built. Picking an entry, with the mouse or by typing, at once gives the port its new name;
// an open port is reopened on it, and a failure of that shows in an error box.
class TComComboBox : public TPicker {
    Q_OBJECT
public:
    explicit TComComboBox(QWidget *parent = nullptr);

    // Shows the entry equal to the port's name, or nothing when that name is not listed.
    void setComPort(TComPort &port);

    // The list opens as wide as its longest name.
    void showPopup() override;

signals:
    // Just before a pick gives the port another name, while whoever uses the port can still
    // let go of it.
    void portAboutToChange();

protected:
    // Typed letters select the first name that begins with them; letters less than 0.5 s
    // apart count together. Qt's own search cycles through names on a repeated letter.
    void keyPressEvent(QKeyEvent *event) override;
    // Port names share their beginning ("/dev/pts/0", "/dev/pts/1"): the box shows their end,
    // cutting the beginning where the name does not fit.
    void paintEvent(QPaintEvent *event) override;

private:
    void pick(int index);
    void showFullNameAsToolTip();
    void applyPort(int index);

    TComPort *port_ = nullptr;
    QString typed_;
    QElapsedTimer sinceLastLetter_;
};

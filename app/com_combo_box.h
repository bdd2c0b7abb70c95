#pragma once

#include <QComboBox>
#include <QElapsedTimer>
#include <QString>

class TComPort;

// The port picker: a drop-down list of the machine's serial ports, read once when it is
// built. Picking an entry, with the mouse or by typing, at once gives the port its new name;
// an open port is reopened on it, and a failure of that shows in an error box.
class TComComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TComComboBox(QWidget *parent = nullptr);

    // Shows the entry equal to the port's name, or nothing when that name is not listed.
    void SetComPort(TComPort &port);

protected:
    // Typed letters select the first name that begins with them; letters less than 0.5 s
    // apart count together. Qt's own search cycles through names on a repeated letter.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Pick(int index);
    void ApplyPort(int index);

    TComPort *port_ = nullptr;
    QString typed_;
    QElapsedTimer sinceLastLetter_;
};

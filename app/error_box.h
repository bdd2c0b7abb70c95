#pragma once

#include <QList>
#include <QString>
#include <string>

class QMessageBox;
class QWidget;

// What the operator is told about an error that ended a handler.
struct ErrorBox {
    QString caption;  // the application title
    QString text;     // the error's message, with a full stop by the rule below
    QString details;  // the system's description of the error code and a hint; may be empty
    // Raised by the poll timer rather than by something the operator did: only such errors
    // wait out the respite after a box is dismissed.
    bool byTheTimer = false;
};

// The message with a full stop appended when it is not empty and its last character's code
// is above that of '.': "Registry error (win error code: 2)" stays as it is.
QString errorBoxText(const std::string &message);

// The box for a message and the system error code behind it (0 when there is none).
ErrorBox makeErrorBox(const std::string &message, int osCode);

// Shows the box with the error icon and one OK button, and returns at once: the event loop,
// and with it the poll timer, keeps running while the box is open. While a box with the same
// text is open, no other opens: that box counts the repeats below its details. Once the
// operator dismisses a box that the timer raised, no error of the timer opens a box for a
// respite of 5 s, whatever its text, so that the operator can reach the window; each text's
// repeats meanwhile are counted in its box when it next opens. An error that the operator's
// own action raised opens its box at once.
void showErrorBox(const ErrorBox &box);

// The window the boxes belong to: each box is transient for it and centred over it, any
// further box on screen a step down and right from the one before.
void setErrorBoxOwner(QWidget *window);

// The boxes showErrorBox has on screen.
QList<QMessageBox *> shownBoxes();

// The same box, returning once the operator has dismissed it: for errors that leave the
// program without a window.
void showErrorBoxAndWait(const ErrorBox &box);

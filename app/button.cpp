#include "app/button.h"

#include <QKeyEvent>

TButton::TButton(QWidget *parent) : QPushButton(parent) {}

void TButton::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || event->modifiers() & ~Qt::KeypadModifier) {
        QPushButton::keyPressEvent(event);
        return;
    }
    event->accept();
    // A held key clicks once, as a held Space does.
    if (!event->isAutoRepeat())
        click();
}

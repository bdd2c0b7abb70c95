/*
 * Offers a wheel turn to the parent widget when the box lacks the focus, and judges a key by its
 * text and modifiers.
 */
#include "app/picker.h"

#include <QKeyEvent>
#include <QWheelEvent>

TPicker::TPicker(QWidget *parent) : QComboBox(parent)
{
    setFocusPolicy(Qt::StrongFocus);  // the wheel does not take the focus either
}

void TPicker::wheelEvent(QWheelEvent *event)
{
    if (hasFocus())
        QComboBox::wheelEvent(event);
    else
        event->ignore();
}

bool TPicker::isTypedCharacter(const QKeyEvent &event)
{
    // Shift is left out, as capitals need it.
    const Qt::KeyboardModifiers commands =
        Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    const QString text = event.text();
    return text.size() == 1 && text[0].isPrint() && !(event.modifiers() & commands);
}

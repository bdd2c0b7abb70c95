#pragma once

#include <QComboBox>

class QKeyEvent;
class QWheelEvent;

// What the window's two drop-downs (the port picker and the interval box) share: the wheel
// acts only while the box has the focus, so that a wheel turned on its way across the window
// neither reopens the port nor starts or changes polling; and a typed character is told from
// a command key in one way for both.
class TPicker : public QComboBox {
    Q_OBJECT
public:
    explicit TPicker(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;

    // One printable character typed without Ctrl, Alt or Meta.
    static bool isTypedCharacter(const QKeyEvent &event);
};

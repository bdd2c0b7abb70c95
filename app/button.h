#pragma once

#include <QPushButton>

// A push button that Return and the keypad's Enter click while it has the focus, as Space
// does: operators of the supply's original software press Enter on "Open".
class TButton : public QPushButton {
    Q_OBJECT
public:
    explicit TButton(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

#include "tests/support/visible_error_boxes.h"

#include <QApplication>
#include <QMessageBox>

QList<QMessageBox *> VisibleErrorBoxes()
{
    QList<QMessageBox *> open;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(window); box && box->isVisible())
            open << box;
    return open;
}

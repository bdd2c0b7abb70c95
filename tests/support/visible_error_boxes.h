#pragma once

#include <QList>

class QMessageBox;

// The error boxes on screen, when the real presenter shows them.
QList<QMessageBox *> VisibleErrorBoxes();

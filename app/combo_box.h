#pragma once

#include <QStringList>

#include "app/picker.h"

// An editable drop-down whose text may be something that is none of its items ("Interval"),
// with the typing completion operators know from the supply's original software: a typed
// character that, after the text before the highlighted part, begins an item selects the
// first such item and shows it in full with the completed part highlighted.
class TComboBox : public TPicker {
    Q_OBJECT
    // Set from the form: the items, and the text shown while none is selected.
    Q_PROPERTY(QStringList Items READ items WRITE setItems)
    Q_PROPERTY(QString Text READ currentText WRITE setText)
public:
    explicit TComboBox(QWidget *parent = nullptr);

    QStringList items() const;
    void setItems(const QStringList &items);
    void setText(const QString &text);

signals:
    // The operator selected an item: from the list, with the arrow keys or the wheel,
    // or by typing a text that completes to another item than the selected one.
    void OnSelect();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool complete(const QString &typed);
    void forgetSelectionOnEdit(const QString &text);
};

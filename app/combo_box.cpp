#include "app/combo_box.h"

#include <QKeyEvent>
#include <QLineEdit>

TComboBox::TComboBox(QWidget *parent) : TPicker(parent)
{
    setEditable(true);
    // Qt's completer only edits the text and selects on leaving the box; ours selects at once.
    setCompleter(nullptr);
    setInsertPolicy(QComboBox::NoInsert);
    connect(this, &QComboBox::activated, this, &TComboBox::OnSelect);
    connect(lineEdit(), &QLineEdit::textEdited, this, &TComboBox::forgetSelectionOnEdit);
}

QStringList TComboBox::items() const
{
    QStringList items;
    for (int index = 0; index < count(); ++index)
        items << itemText(index);
    return items;
}

void TComboBox::setItems(const QStringList &items)
{
    // Adding items selects the first one; a fresh list has none selected and keeps its text.
    const QString text = currentText();
    clear();
    addItems(items);
    setCurrentIndex(-1);
    setEditText(text);
}

void TComboBox::setText(const QString &text)
{
    setEditText(text);
}

void TComboBox::keyPressEvent(QKeyEvent *event)
{
    if (isTypedCharacter(*event) && complete(event->text())) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

bool TComboBox::complete(const QString &typed)
{
    QLineEdit *edit = lineEdit();
    const QString kept = edit->hasSelectedText() ? edit->text().left(edit->selectionStart())
                                                 : edit->text();
    const QString wanted = kept + typed;
    for (int index = 0; index < count(); ++index) {
        const QString item = itemText(index);
        if (!item.startsWith(wanted, Qt::CaseInsensitive))
            continue;
        const bool changed = index != currentIndex();
        setCurrentIndex(index);
        edit->setText(item);
        edit->setSelection(int(wanted.size()), int(item.size() - wanted.size()));
        if (changed)
            emit OnSelect();
        return true;
    }
    return false;
}

// Text typed over a selected item unselects it, as in a native combo box: typing an item's
// beginning into the emptied box then selects it again and starts what selecting does.
void TComboBox::forgetSelectionOnEdit(const QString &text)
{
    if (currentIndex() < 0 || text == itemText(currentIndex()))
        return;
    QLineEdit *edit = lineEdit();
    const int cursor = edit->cursorPosition();
    setCurrentIndex(-1);
    edit->setText(text);
    edit->setCursorPosition(cursor);
}

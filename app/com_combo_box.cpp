#include "app/com_combo_box.h"

#include <QKeyEvent>

#include "app/dispatch.h"
#include "serial/com_port.h"
#include "serial/port_list.h"

namespace {

constexpr qint64 kLettersTogetherMs = 500;

bool IsSearchText(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers commands =
        Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    const QString text = event.text();
    // A space still opens the list, as in every other drop-down.
    return text.size() == 1 && text[0].isPrint() && !text[0].isSpace() &&
           !(event.modifiers() & commands);
}

} // namespace

TComComboBox::TComComboBox(QWidget *parent) : QComboBox(parent)
{
    for (const std::string &name : EnumComPorts())
        addItem(QString::fromStdString(name));
    setCurrentIndex(-1);
    connect(this, &QComboBox::activated, this, &TComComboBox::Pick);
}

void TComComboBox::SetComPort(TComPort &port)
{
    port_ = &port;
    setCurrentIndex(findText(QString::fromStdString(port.Port()), Qt::MatchExactly));
}

void TComComboBox::keyPressEvent(QKeyEvent *event)
{
    if (!IsSearchText(*event)) {
        QComboBox::keyPressEvent(event);
        return;
    }
    if (!sinceLastLetter_.isValid() || sinceLastLetter_.elapsed() >= kLettersTogetherMs)
        typed_.clear();
    sinceLastLetter_.start();
    typed_ += event->text();
    event->accept();
    for (int index = 0; index < count(); ++index) {
        if (itemText(index).startsWith(typed_, Qt::CaseInsensitive)) {
            if (index != currentIndex()) {
                setCurrentIndex(index);
                Pick(index);
            }
            return;
        }
    }
}

void TComComboBox::Pick(int index)
{
    Dispatch([this, index] { ApplyPort(index); });
}

void TComComboBox::ApplyPort(int index)
{
    if (port_ && index >= 0)
        port_->SetPort(itemText(index).toStdString());
}

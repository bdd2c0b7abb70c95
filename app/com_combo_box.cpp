/*
 * Lists the serial ports and passes the operator's choice on to the port. A choice from the list
 * arrives through Qt's activated signal, a typed one through keyPressEvent; both go through pick,
 * which runs applyPort inside dispatch. Until setComPort has supplied a port, a pick changes only
 * what the box shows.
 */
#include "app/com_combo_box.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include "app/dispatch.h"
#include "serial/com_port.h"
#include "serial/port_list.h"

namespace {

constexpr qint64 kLettersTogetherMs = 500;

} // namespace

TComComboBox::TComComboBox(QWidget *parent) : TPicker(parent)
{
    for (const std::string &name : EnumComPorts()) {
        const QString port = QString::fromStdString(name);
        addItem(port);
        setItemData(count() - 1, port, Qt::ToolTipRole);
    }
    // Adding the first item makes it current, so the selection is taken back: no port looks chosen
    // before setComPort.
    setCurrentIndex(-1);
    connect(this, &QComboBox::activated, this, &TComComboBox::pick);
    connect(this, &QComboBox::currentIndexChanged, this, &TComComboBox::showFullNameAsToolTip);
}

void TComComboBox::setComPort(TComPort &port)
{
    port_ = &port;
    // Setting the index from code does not emit activated, so showing the port's name does not
    // apply it again.
    setCurrentIndex(findText(QString::fromStdString(port.Port()), Qt::MatchExactly));
}

void TComComboBox::keyPressEvent(QKeyEvent *event)
{
    // A space still opens the list, as in every other drop-down.
    if (!isTypedCharacter(*event) || event->text()[0].isSpace()) {
        QComboBox::keyPressEvent(event);
        return;
    }
    if (!sinceLastLetter_.isValid() || sinceLastLetter_.elapsed() >= kLettersTogetherMs)
        typed_.clear();
    // Restarted at each letter, so the limit applies to the gap between letters, not to the whole
    // word.
    sinceLastLetter_.start();
    typed_ += event->text();
    event->accept();
    for (int index = 0; index < count(); ++index) {
        if (itemText(index).startsWith(typed_, Qt::CaseInsensitive)) {
            // Typing on within the name already selected must not set the port again. For a new
            // one pick is called here, because setCurrentIndex emits no activated.
            if (index != currentIndex()) {
                setCurrentIndex(index);
                pick(index);
            }
            return;
        }
    }
}

void TComComboBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                QStyle::SC_ComboBoxEditField, this);
    // Only the painted copy of the text is shortened; the item keeps the full name that applyPort
    // reads.
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideLeft, field.width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void TComComboBox::showPopup()
{
    QAbstractItemView *list = view();
    int widest = 0;
    for (int index = 0; index < count(); ++index)
        widest = qMax(widest, list->fontMetrics().horizontalAdvance(itemText(index)));
    // Room for the item's margins, the list's frame and a scroll bar it may need.
    const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) +
                             list->frameWidth() + 4) +
                        style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    list->setMinimumWidth(widest + margins);
    QComboBox::showPopup();
}

void TComComboBox::showFullNameAsToolTip()
{
    setToolTip(currentText());
}

void TComComboBox::pick(int index)
{
    dispatch([this, index] { applyPort(index); });
}

void TComComboBox::applyPort(int index)
{
    if (!port_ || index < 0)
        return;
    const std::string name = itemText(index).toStdString();
    // The signal comes before setPort so that a directly connected user of the port has let go
    // when the name changes.
    if (name != port_->Port())
        emit portAboutToChange();
    port_->setPort(name);
}

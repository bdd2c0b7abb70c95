#include "app/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "app/com_led.h"
#include "display/fast_line_series.h"

namespace {

// The lamp says whether the line is up as its checked state, which screen readers announce
// when it changes, and as its description. A read-only check box: Qt's indicator role
// reaches AT-SPI as "unknown", which screen readers pass over.
class LampAccessible : public QAccessibleWidget {
public:
    explicit LampAccessible(TComLed *lamp) : QAccessibleWidget(lamp, QAccessible::CheckBox) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.readOnly = true;
        state.checked = static_cast<const TComLed *>(widget())->isLit();
        return state;
    }
};

QAccessibleInterface *windowAccessible(const QString &className, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    if (className == QLatin1String("TForm1"))
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (className == QLatin1String("TChart"))
        return new QAccessibleWidget(widget, QAccessible::Chart);
    if (className == QLatin1String("TComLed"))
        return new LampAccessible(static_cast<TComLed *>(widget));
    return nullptr;
}

QString latestOf(const TFastLineSeries &series, const char *unit)
{
    return QString::number(series.YValue(series.Count() - 1), 'g', 6) + u' ' + QLatin1String(unit);
}

} // namespace

void installAccessibility()
{
    static const bool installed = (QAccessible::installFactory(windowAccessible), true);
    Q_UNUSED(installed);
}

QString latestReadingText(const TFastLineSeries &voltage, const TFastLineSeries &current)
{
    if (voltage.Count() == 0 && current.Count() == 0)
        return QStringLiteral("No readings");
    QStringList parts;
    if (voltage.Count() > 0)
        parts << QStringLiteral("voltage ") + latestOf(voltage, "V");
    if (current.Count() > 0)
        parts << QStringLiteral("current ") + latestOf(current, "A");
    return QStringLiteral("Latest reading: ") + parts.join(QStringLiteral(", "));
}

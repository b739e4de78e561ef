#include "kit/accessibility.h"

#include "kit/options_setting_card.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QPointer>
#include <QProgressBar>
#include <QString>
#include <QWidget>

namespace fluent {
namespace {

// Qt's own list interface names a list by its current entry on Linux (and by its
// accessible name only on Windows); ours gives the name set for it everywhere and keeps
// the current entry as the value.
class ComboBoxAccessible : public QAccessibleWidget
{
public:
    explicit ComboBoxAccessible(QComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QComboBox *box() const { return static_cast<QComboBox *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            if (!box()->accessibleName().isEmpty())
                return box()->accessibleName();
            return box()->currentIndex() < 0 ? box()->placeholderText() : box()->currentText();
        case QAccessible::Value:
            return box()->currentText();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        const bool open = box()->view()->isVisible();
        s.expandable = true;
        s.hasPopup = true;
        s.expanded = open;
        s.collapsed = !open;
        return s;
    }

    // The drop-down list is the one child, as with Qt's own interface.
    int childCount() const override { return 1; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child->object() == box()->view() ? 0 : -1;
    }

    QStringList actionNames() const override
    {
        return QStringList({showMenuAction(), pressAction()}) + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override
    {
        if (action == showMenuAction() || action == pressAction()) {
            if (box()->view()->isVisible())
                box()->hidePopup();
            else
                box()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(action);
    }
};

// A bar that counts in per mille would otherwise read "53" while it shows 5 %: the value
// is the percentage, and its text what the format makes of it ("5%").
class ProgressBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit ProgressBarAccessible(QProgressBar *bar)
        : QAccessibleWidget(bar, QAccessible::ProgressBar)
    {
    }

    QProgressBar *bar() const { return static_cast<QProgressBar *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return bar()->text(); // empty while busy (range 0..0)
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.busy = bar()->minimum() == 0 && bar()->maximum() == 0;
        return s;
    }

    QVariant currentValue() const override
    {
        const qint64 span = qint64(bar()->maximum()) - bar()->minimum();
        if (span <= 0)
            return QVariant();
        const qint64 done = qBound<qint64>(0, qint64(bar()->value()) - bar()->minimum(), span);
        return int(done * 100 / span);
    }
    void setCurrentValue(const QVariant &) override {} // shows progress, takes no input
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }
};

// The header of an options card is what opens and closes it: a button named by the card's
// title, described by its content line, whose value is the current choice.
class OptionsHeaderAccessible : public QAccessibleWidget
{
public:
    explicit OptionsHeaderAccessible(QWidget *header)
        : QAccessibleWidget(header, QAccessible::Button)
    {
    }

    OptionsSettingCard *card() const
    {
        return qobject_cast<OptionsSettingCard *>(widget()->parentWidget());
    }

    QString text(QAccessible::Text t) const override
    {
        if (OptionsSettingCard *c = card()) {
            switch (t) {
            case QAccessible::Name:
                return c->title();
            case QAccessible::Description:
                return c->content();
            case QAccessible::Value:
                return c->currentText();
            default:
                break;
            }
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        const bool open = card() && card()->isExpanded();
        s.expandable = true;
        s.expanded = open;
        s.collapsed = !open;
        return s;
    }

    QStringList actionNames() const override
    {
        return QStringList({pressAction(), showMenuAction()}) + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override
    {
        if ((action == pressAction() || action == showMenuAction()) && card()) {
            card()->setExpanded(!card()->isExpanded());
            return;
        }
        QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface *kitInterface(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (className == QLatin1String("fluent::ComboBox"))
        return new ComboBoxAccessible(static_cast<QComboBox *>(widget));
    if (className == QLatin1String("fluent::ProgressBar"))
        return new ProgressBarAccessible(static_cast<QProgressBar *>(widget));
    // The header is asked about while it is still being built (its base class sets the
    // accessible name), so it is known by its place: a setting card inside an options card.
    if (className == QLatin1String("fluent::SettingCard") &&
        qobject_cast<OptionsSettingCard *>(widget->parentWidget()))
        return new OptionsHeaderAccessible(widget);
    // Named by their title, described by their text (the widgets set both).
    if (className == QLatin1String("fluent::TeachingTip") ||
        className == QLatin1String("fluent::InfoBar"))
        return new QAccessibleWidget(widget, QAccessible::AlertMessage);
    // A card groups its controls under its title; what acts is the control inside.
    if (className == QLatin1String("fluent::SettingCard") ||
        className == QLatin1String("fluent::OptionsSettingCard"))
        return new QAccessibleWidget(widget, QAccessible::Grouping);
    return nullptr;
}

} // namespace

void installAccessibleInterfaces()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(kitInterface);
}

void setAccessibleText(QWidget *widget, const QString &name, const QString &description)
{
    widget->setAccessibleName(name);
    widget->setAccessibleDescription(description);
}

void announce(QWidget *widget)
{
    QAccessibleEvent event(widget, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
    emit Announcements::instance()->announced(widget, widget->accessibleName(),
                                              widget->accessibleDescription());
}

Announcements *Announcements::instance()
{
    static QPointer<Announcements> announcements;
    if (!announcements)
        announcements = new Announcements;
    return announcements;
}

} // namespace fluent

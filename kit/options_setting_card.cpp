/*
 * Builds a settings card whose clickable header expands to show one radio choice per option of a
 * config item, and keeps the item and the choices in step. The header's mouse and key events are
 * taken by the outer card's event filter. A completed click or a key then toggles setExpanded(),
 * which animates the choice area's maximum height; the animation's value signal also turns the
 * header's chevron. A radio click goes through choose() into config->set(), and every change of
 * the item's value comes back through showValue(). showValue() checks the matching radio, sets the
 * header's value text and moves the single Tab stop; theme changes recolour the value label.
 */
#include "kit/options_setting_card.h"

#include "kit/accessibility.h"
#include "kit/control_painter.h"
#include "kit/radio_button.h"
#include "kit/setting_card.h"
#include "kit/theme.h"

#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace fluent {
namespace {

// Header of the card: a setting card without its own background, with the current
// choice and a chevron that turns when the card opens.
class OptionsHeader : public SettingCard
{
public:
    OptionsHeader(FluentIcon icon, const QString &title, const QString &content, QWidget *parent)
        : SettingCard(icon, title, content, parent)
    {
        // The outer card paints the shared surface behind header and choices, so the header draws
        // none of its own.
        setBackgroundVisible(false);
        setCursor(Qt::PointingHandCursor);
        // Tab reaches the header, but a mouse click does not give it focus.
        setFocusPolicy(Qt::TabFocus);
        valueLabel = new QLabel(this);
        QFont body = QApplication::font();
        body.setPixelSize(14);
        valueLabel->setFont(body);
        valueLabel->setTextFormat(Qt::PlainText);
        rowLayout()->addWidget(valueLabel, 0, Qt::AlignVCenter);
        rowLayout()->addSpacing(8);
        chevron = new QWidget(this);
        chevron->setFixedSize(32, 32);
        // An empty slot that only reserves 32x32 px in the row; the header paints the chevron into
        // its geometry, and mouse transparency lets clicks fall to the header, where the card's
        // filter sees them.
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        rowLayout()->addWidget(chevron, 0, Qt::AlignVCenter);
    }

    QLabel *valueLabel;
    QWidget *chevron;
    qreal turn = 0; // 0 closed, 1 open
    bool hover = false;
    // Set and cleared by OptionsSettingCard::eventFilter, not by the header itself.
    bool pressed = false;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        SettingCard::paintEvent(event);
        const Tokens &t = tokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isEnabled() && (hover || pressed)) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(pressed ? t.subtlePressed : t.subtleHover);
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
        }
        // Rotates about the slot's centre: turn 0.5 gives 90 degrees mid-animation, and 1 gives
        // 180, turning the down chevron upward.
        const QRectF box = QRectF(chevron->geometry());
        painter.translate(box.center());
        painter.rotate(180 * turn);
        drawIcon(&painter, FluentIcon::ChevronDown, QRectF(-6, -6, 12, 12),
                 isEnabled() ? t.textPrimary : t.textDisabled);
        // The painter is still translated and rotated for the chevron; without resetTransform the
        // focus frame would be drawn rotated about the chevron.
        if (hasKeyboardFocus(this)) {
            painter.resetTransform();
            painter.setPen(QPen(t.focusStroke, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
        }
    }
    void enterEvent(QEvent *event) override
    {
        hover = true;
        update();
        SettingCard::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        hover = false;
        update();
        SettingCard::leaveEvent(event);
    }
};

// Also the divisor that turns the animation's elapsed time into the chevron's turn.
constexpr int expandMs = 333;
constexpr int choiceIndent = 48 + 12;

} // namespace

class OptionsSettingCard::Private
{
public:
    ConfigBase *config = nullptr;
    OptionsConfigItem *item = nullptr;
    QVariantList options;
    QStringList texts;
    OptionsHeader *header = nullptr;
    QWidget *view = nullptr;
    QButtonGroup *group = nullptr;
    // Radio i has button id i and pairs with options[i] and texts[i].
    QList<QRadioButton *> radios;
    QPropertyAnimation *openAnimation = nullptr;
    // The target state: it flips when setExpanded() starts the animation, not when the animation
    // ends.
    bool expanded = false;
};

OptionsSettingCard::OptionsSettingCard(ConfigBase *config, OptionsConfigItem *item, FluentIcon icon,
                                       const QString &title, const QString &content,
                                       const QStringList &texts, QWidget *parent)
    : QFrame(parent), d(new Private)
{
    installAccessibleInterfaces();
    d->config = config;
    d->item = item;
    d->options = item->options();
    d->texts = texts;
    // Checked only in debug builds; otherwise count below pairs as many texts and options as both
    // have, and an option without a text gets no radio.
    Q_ASSERT_X(texts.size() == d->options.size(), "OptionsSettingCard",
               "one text per option of the item");

    setAccessibleName(title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    d->header = new OptionsHeader(icon, title, content, this);
    // Lets the card handle the header's presses, releases and keys itself.
    d->header->installEventFilter(this);
    column->addWidget(d->header);

    d->view = new QWidget(this);
    auto *choices = new QVBoxLayout(d->view);
    choices->setContentsMargins(choiceIndent, 8, 16, 12);
    choices->setSpacing(4);
    d->group = new QButtonGroup(this);
    d->group->setExclusive(true);
    const int count = qMin(texts.size(), d->options.size());
    for (int i = 0; i < count; ++i) {
        auto *radio = new RadioButton(texts.at(i), d->view);
        d->group->addButton(radio, i);
        d->radios.append(radio);
        choices->addWidget(radio);
    }
    column->addWidget(d->view);
    // The closed state that setExpanded() animates from.
    d->view->setMaximumHeight(0);
    d->view->hide();

    d->openAnimation = new QPropertyAnimation(d->view, "maximumHeight", this);
    d->openAnimation->setDuration(expandMs);
    d->openAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(d->openAnimation, &QPropertyAnimation::valueChanged, this, [this] {
        // The turn follows elapsed time, not the eased height, so the chevron turns at an even
        // pace. At 166 ms of 333, opening gives about 0.5, and closing (end value 0) gives 1 -
        // 0.5.
        d->header->turn = d->openAnimation->endValue().toInt() == 0
                              ? 1.0 - d->openAnimation->currentTime() / qreal(expandMs)
                              : d->openAnimation->currentTime() / qreal(expandMs);
        d->header->update();
    });
    connect(d->openAnimation, &QPropertyAnimation::finished, this, [this] {
        // Snaps to the exact end, since the last value signal may fall short of the full time.
        d->header->turn = d->expanded ? 1 : 0;
        d->header->update();
        // Hiding after a close also takes the radios out of the Tab order.
        if (!d->expanded)
            d->view->hide();
        else
            d->view->setMaximumHeight(QWIDGETSIZE_MAX); // follow later font or text changes
    });

    connect(d->group, QOverload<QAbstractButton *>::of(&QButtonGroup::buttonClicked), this,
            [this](QAbstractButton *button) { choose(d->group->id(button)); });
    // Changes to the item from elsewhere also reach the card.
    connect(item, &ConfigItem::valueChanged, this, [this](const QVariant &v) { showValue(v); });
    showValue(item->value());

    connect(ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] { applyColors(); });
    applyColors();
}

OptionsSettingCard::~OptionsSettingCard()
{
    delete d;
}

QString OptionsSettingCard::title() const
{
    return d->header->title();
}

QString OptionsSettingCard::content() const
{
    return d->header->content();
}

QList<QRadioButton *> OptionsSettingCard::radioButtons() const
{
    return d->radios;
}

QWidget *OptionsSettingCard::header() const
{
    return d->header;
}

bool OptionsSettingCard::isExpanded() const
{
    return d->expanded;
}

QString OptionsSettingCard::currentText() const
{
    return d->header->valueLabel->text();
}

void OptionsSettingCard::setExpanded(bool expanded)
{
    if (expanded == d->expanded)
        return;
    d->expanded = expanded;
    d->openAnimation->stop();
    // Taken from the layout, because the view's own height may still be clipped by its maximum
    // height.
    const int full = d->view->layout()->sizeHint().height();
    // A reversal mid-animation starts from the present height, so nothing jumps; for example,
    // reopening at 120 of 200 px animates from 120 to 200.
    const int from = d->view->isVisible() ? qMin(d->view->height(), full) : 0;
    d->view->setMaximumHeight(from);
    // Shown also when closing, since a hidden view has nothing to animate.
    d->view->show();
    d->openAnimation->setStartValue(from);
    d->openAnimation->setEndValue(expanded ? full : 0);
    d->openAnimation->start();
    // Repaints the divider, which depends on the view's visibility and height.
    update();
}

void OptionsSettingCard::choose(int index)
{
    // Ignores ids outside the options, such as -1.
    if (index < 0 || index >= d->options.size())
        return;
    const QVariant value = d->options.at(index);
    const QVariant before = d->item->value();
    d->config->set(d->item, value);
    // The type check also counts a change between values that compare equal but differ in type.
    if (d->item->value() != before || d->item->value().type() != before.type())
        emit optionChanged(d->item->value());
    // Whatever the item now holds is what the card shows (a refused value reverts).
    showValue(d->item->value());
}

void OptionsSettingCard::showValue(const QVariant &value)
{
    const auto *validator = static_cast<const OptionsValidator *>(d->item->validator());
    const QVariant option = validator->match(value);
    int index = -1;
    for (int i = 0; i < d->radios.size(); ++i) {
        const QVariant &candidate = d->options.at(i);
        // Both type and equality must match, so an option does not stand for a value that merely
        // converts to it.
        if (option.isValid() && candidate.type() == option.type() && candidate == option) {
            index = i;
            break;
        }
    }
    if (index >= 0) {
        d->radios.at(index)->setChecked(true);
        d->header->valueLabel->setText(d->texts.value(index));
    } else {
        // No choice stands for the value: show none checked.
        d->group->setExclusive(false);
        for (QRadioButton *radio : qAsConst(d->radios))
            radio->setChecked(false);
        d->group->setExclusive(true);
        d->header->valueLabel->setText(QString());
    }
    // One Tab stop for the choices, on the current one; the arrow keys move among them, as
    // in the system's own groups of radio buttons.
    for (int i = 0; i < d->radios.size(); ++i)
        d->radios.at(i)->setFocusPolicy(i == qMax(index, 0) ? Qt::TabFocus : Qt::NoFocus);
}

void OptionsSettingCard::applyColors()
{
    const Tokens &t = tokens();
    // QLabel draws with WindowText; setting all three groups keeps the secondary colour when the
    // window is inactive.
    QPalette pal = d->header->valueLabel->palette();
    pal.setColor(QPalette::Active, QPalette::WindowText, t.textSecondary);
    pal.setColor(QPalette::Inactive, QPalette::WindowText, t.textSecondary);
    pal.setColor(QPalette::Disabled, QPalette::WindowText, t.textDisabled);
    d->header->valueLabel->setPalette(pal);
    update();
}

bool OptionsSettingCard::eventFilter(QObject *watched, QEvent *event)
{
    // While the header is disabled, every event passes through untouched.
    if (watched == d->header && d->header->isEnabled()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
                d->header->pressed = true;
                d->header->update();
                // Consumed so that the header's own handlers do not also act on the press.
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
                const bool inside =
                    d->header->rect().contains(static_cast<QMouseEvent *>(event)->pos());
                const bool wasPressed = d->header->pressed;
                d->header->pressed = false;
                d->header->update();
                // A release outside the header cancels, as with a button, and a release with no
                // recorded press does nothing.
                if (inside && wasPressed)
                    setExpanded(!d->expanded);
                return true;
            }
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Key events arrive only while the header has focus.
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                setExpanded(!d->expanded);
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void OptionsSettingCard::paintEvent(QPaintEvent *)
{
    const Tokens &t = tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCardSurface(&painter, QRectF(rect()));
    // The divider shows only while the choices have height, including during a close until the
    // view is hidden.
    if (d->view->isVisible() && d->view->height() > 0) {
        // Divider between the header and the choices.
        painter.setPen(QPen(t.divider, 1));
        // QRect::bottom() is the last pixel row, so adding 0.5 centres the 1 px line on it.
        const qreal y = d->header->geometry().bottom() + 0.5;
        painter.drawLine(QPointF(1, y), QPointF(width() - 1, y));
    }
}

} // namespace fluent

/*
 * Builds a card row: icon, 20 px gap, a stretching column of title and content, 16 px gap, then
 * whatever subclasses add through rowLayout(). The state sits in a Private owned through d and
 * deleted in the destructor. The title is fixed at construction; setContent can change the
 * content, hiding the caption line when empty and keeping the accessible description in step.
 * Theme changes recolour both labels' palettes, and paintEvent draws the card surface unless
 * setBackgroundVisible(false) turned it off.
 */
#include "kit/setting_card.h"

#include "kit/accessibility.h"
#include "kit/control_painter.h"
#include "kit/icon_widget.h"
#include "kit/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace fluent {

class SettingCard::Private
{
public:
    QString title;
    QString content;
    QLabel *titleLabel = nullptr;
    QLabel *contentLabel = nullptr;
    QHBoxLayout *row = nullptr;
    // Cards paint their own surface unless told otherwise.
    bool background = true;
};

SettingCard::SettingCard(FluentIcon icon, const QString &title, const QString &content,
                         QWidget *parent)
    : QFrame(parent), d(new Private)
{
    installAccessibleInterfaces();
    d->title = title;
    setMinimumHeight(68);
    // Title becomes the accessible name; setContent supplies the description.
    setAccessibleName(title);

    QFont titleFont = QApplication::font();
    titleFont.setPixelSize(14);
    QFont captionFont = QApplication::font();
    captionFont.setPixelSize(12);

    d->titleLabel = new QLabel(title, this);
    d->titleLabel->setFont(titleFont);
    // Plain text, so a title with markup characters is shown as written.
    d->titleLabel->setTextFormat(Qt::PlainText);
    d->contentLabel = new QLabel(this);
    d->contentLabel->setFont(captionFont);
    d->contentLabel->setTextFormat(Qt::PlainText);
    d->contentLabel->setWordWrap(true);

    auto *text = new QVBoxLayout;
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(0);
    // Keeps the text block centred when the card grows taller than its text.
    text->setAlignment(Qt::AlignVCenter);
    text->addWidget(d->titleLabel);
    text->addWidget(d->contentLabel);

    d->row = new QHBoxLayout(this);
    d->row->setContentsMargins(16, 12, 16, 12);
    d->row->setSpacing(0);
    d->row->addWidget(new IconWidget(icon, 20, this), 0, Qt::AlignVCenter);
    d->row->addSpacing(20);
    // Stretch 1 gives the text all spare width, pushing trailing controls to the right end.
    d->row->addLayout(text, 1);
    d->row->addSpacing(16);

    // Must follow the label creation, since setContent writes into contentLabel.
    setContent(content);
    connect(ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] { applyColors(); });
    applyColors();
}

SettingCard::~SettingCard()
{
    delete d;
}

QString SettingCard::title() const
{
    return d->title;
}

QString SettingCard::content() const
{
    return d->content;
}

void SettingCard::setContent(const QString &content)
{
    d->content = content;
    d->contentLabel->setText(content);
    // Without a content line the title stands alone, centred in the card.
    d->contentLabel->setVisible(!content.isEmpty());
    setAccessibleDescription(content);
}

void SettingCard::setBackgroundVisible(bool visible)
{
    d->background = visible;
    update();
}

QHBoxLayout *SettingCard::rowLayout() const
{
    return d->row;
}

void SettingCard::applyColors()
{
    const Tokens &t = tokens();
    // Active and inactive get the same colour, so text does not dim when the window loses focus;
    // disabled text uses textDisabled.
    const auto colour = [&t](QLabel *label, const QColor &normal) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::Active, QPalette::WindowText, normal);
        pal.setColor(QPalette::Inactive, QPalette::WindowText, normal);
        pal.setColor(QPalette::Disabled, QPalette::WindowText, t.textDisabled);
        label->setPalette(pal);
    };
    colour(d->titleLabel, t.textPrimary);
    colour(d->contentLabel, t.textSecondary);
    update();
}

void SettingCard::paintEvent(QPaintEvent *)
{
    // Without a background nothing is painted here; the labels and icon still draw themselves.
    if (!d->background)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCardSurface(&painter, QRectF(rect()));
}

} // namespace fluent

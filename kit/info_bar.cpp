/*
 * Builds and animates a severity banner; the factories create a bar and pop it up at once. The
 * constructor lays out the severity badge, the text and an optional close button around a 48 px
 * row. naturalWidth and fitWidth size the bar from its text, either for its parent's placement
 * manager or, without a parent, at natural width. popUp fades the bar in and starts the close
 * timer; the close button and the timer both lead to fadeOut, which fades it away, emits closed
 * and deletes it.
 */
#include "kit/info_bar.h"

#include "kit/accessibility.h"
#include "kit/close_button.h"
#include "kit/first_line.h"
#include "kit/info_bar_manager.h"
#include "kit/severity_icon.h"
#include "kit/theme.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

namespace fluent {
namespace {

constexpr int minHeight = 48;
constexpr int leftPadding = 16;
constexpr int iconSize = 16;
constexpr int gap = 12;
constexpr int closeSide = 38;
constexpr int closeInset = 5;    // centres the 38 px button in the 48 px row
constexpr int textVertical = 13; // from the bar's edge to the text
constexpr int fadeMs = 167;

} // namespace

class InfoBar::Private
{
public:
    QString title;
    QString content;
    Severity severity = Severity::Success;
    Qt::Orientation orient = Qt::Horizontal;
    InfoBarPosition position = InfoBarPosition::Top;
    int duration = -1;
    QHBoxLayout *root = nullptr;
    QLabel *titleLabel = nullptr;
    QLabel *contentLabel = nullptr;
    CloseButton *closeButton = nullptr;
    QTimer closeTimer;
    QPointer<QPropertyAnimation> fade;
    // Set once fadeOut starts. It stops a second close request, and keeps the fade-in's finish
    // from removing the effect the fade-out animates.
    bool closing = false;
};

InfoBar *InfoBar::success(const QString &title, const QString &content, Qt::Orientation orient,
                          bool isClosable, int duration, InfoBarPosition position, QWidget *parent)
{
    auto *bar = new InfoBar(Severity::Success, title, content, orient, isClosable, duration,
                            position, parent);
    bar->popUp();
    return bar;
}

InfoBar *InfoBar::error(const QString &title, const QString &content, Qt::Orientation orient,
                        bool isClosable, int duration, InfoBarPosition position, QWidget *parent)
{
    auto *bar = new InfoBar(Severity::Error, title, content, orient, isClosable, duration, position,
                            parent);
    bar->popUp();
    return bar;
}

InfoBar::InfoBar(Severity severity, const QString &title, const QString &content,
                 Qt::Orientation orient, bool isClosable, int duration, InfoBarPosition position,
                 QWidget *parent)
    : QFrame(parent), d(new Private)
{
    d->title = title;
    d->content = content;
    d->severity = severity;
    d->orient = orient;
    d->position = position;
    d->duration = duration;

    setAttribute(Qt::WA_TranslucentBackground);
    installAccessibleInterfaces();
    setAccessibleName(title);
    setAccessibleDescription(content);

    QFont titleFont = QApplication::font();
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::DemiBold);
    QFont bodyFont = QApplication::font();
    bodyFont.setPixelSize(14);

    d->titleLabel = new QLabel(title, this);
    d->titleLabel->setFont(titleFont);
    d->titleLabel->setTextFormat(Qt::PlainText);
    d->titleLabel->setVisible(!title.isEmpty());
    d->contentLabel = new QLabel(content, this);
    d->contentLabel->setFont(bodyFont);
    d->contentLabel->setTextFormat(Qt::PlainText);
    d->contentLabel->setWordWrap(true);
    d->contentLabel->setVisible(!content.isEmpty());

    QBoxLayout *text = nullptr;
    if (orient == Qt::Horizontal) {
        // The title keeps its one line; the content takes the rest and wraps.
        d->titleLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        d->titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        d->contentLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        text = new QHBoxLayout;
        text->setSpacing(gap);
    } else {
        d->titleLabel->setWordWrap(true);
        text = new QVBoxLayout;
        text->setSpacing(4);
    }
    // 8 px above and below the text. With the row's 5 px margin, this puts the text 13 px from the
    // bar's edge.
    text->setContentsMargins(0, textVertical - closeInset, 0, textVertical - closeInset);
    text->addWidget(d->titleLabel);
    text->addWidget(d->contentLabel, 1);

    auto *iconColumn = new QVBoxLayout;
    // Badge centred on the first text line.
    const int lineHeight = firstLineHeight(title.isEmpty() ? d->contentLabel : d->titleLabel);
    // Aligns the 16 px badge with the middle of the first text line. Taking that line as 20 px
    // high, the top margin is 8 + (20 - 16) / 2 = 10, so the badge spans 15 to 31 within the line
    // from 13 to 33.
    iconColumn->setContentsMargins(0, textVertical - closeInset + (lineHeight - iconSize) / 2, 0,
                                   0);
    iconColumn->addWidget(new SeverityIcon(severity, iconSize, this));
    iconColumn->addStretch(1);

    d->root = new QHBoxLayout(this);
    d->root->setSpacing(gap);
    d->root->addLayout(iconColumn);
    d->root->addLayout(text, 1);
    if (isClosable) {
        d->closeButton = new CloseButton(QSize(closeSide, closeSide), this);
        auto *closeColumn = new QVBoxLayout;
        closeColumn->setContentsMargins(0, 0, 0, 0);
        closeColumn->addWidget(d->closeButton);
        closeColumn->addStretch(1);
        d->root->addLayout(closeColumn);
        connect(d->closeButton, &QAbstractButton::clicked, this, [this] { fadeOut(); });
        // With a close button, the right margin shrinks to 5, so the 38 px button sits 5 px from
        // the top and right edges. Without one, both sides get 16.
        d->root->setContentsMargins(leftPadding, closeInset, closeInset, closeInset);
    } else {
        d->root->setContentsMargins(leftPadding, closeInset, leftPadding, closeInset);
    }

    d->closeTimer.setSingleShot(true);
    connect(&d->closeTimer, &QTimer::timeout, this, [this] { fadeOut(); });

    connect(ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] { applyColors(); });
    applyColors();
}

InfoBar::~InfoBar()
{
    delete d;
}

QString InfoBar::title() const
{
    return d->title;
}

QString InfoBar::content() const
{
    return d->content;
}

Severity InfoBar::severity() const
{
    return d->severity;
}

InfoBarPosition InfoBar::position() const
{
    return d->position;
}

int InfoBar::duration() const
{
    return d->duration;
}

QAbstractButton *InfoBar::closeButton() const
{
    return d->closeButton;
}

// Width the bar would take with no wrapping: padding, badge, gaps, close button and the widest
// line of each text, plus 1 px per text against rounding. With a close button, an 80 px title and
// one 200 px content line, horizontal gives 16 + 16 + 12 + 5 + 12 + 38 + 81 + 12 + 201 = 393.
int InfoBar::naturalWidth() const
{
    const QMargins m = d->root->contentsMargins();
    int width = m.left() + iconSize + gap + m.right();
    if (d->closeButton)
        width += gap + closeSide;
    const int titleWidth =
        d->title.isEmpty() ? 0 : d->titleLabel->fontMetrics().horizontalAdvance(d->title) + 1;
    int contentWidth = 0;
    for (const QString &line : d->content.split(QLatin1Char('\n')))
        contentWidth =
            qMax(contentWidth, d->contentLabel->fontMetrics().horizontalAdvance(line) + 1);
    // Splitting an empty string still yields one empty line worth 1 px, so empty content is forced
    // back to 0.
    if (d->content.isEmpty())
        contentWidth = 0;
    if (d->orient == Qt::Horizontal)
        width += titleWidth + (titleWidth && contentWidth ? gap : 0) + contentWidth;
    else
        width += qMax(titleWidth, contentWidth);
    return width;
}

void InfoBar::fitWidth(int maxWidth)
{
    // Clamps to maxWidth, but never narrower than minHeight (48), even when maxWidth is smaller.
    const int width = qMax(qMin(naturalWidth(), maxWidth), minHeight);
    // Drops cached layout sizes, so the height below is computed from the current labels and
    // margins.
    d->root->invalidate();
    // Word-wrapped labels report the height they need at this width, so a bar squeezed narrower
    // grows taller.
    const int height = qMax(minHeight, d->root->totalHeightForWidth(width));
    setFixedSize(width, height);
}

void InfoBar::applyColors()
{
    for (QLabel *label : {d->titleLabel, d->contentLabel}) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, tokens().textPrimary);
        label->setPalette(pal);
    }
    update();
}

void InfoBar::popUp()
{
    // With a parent, the manager for this position adopts the bar, then sizes and places it among
    // the others.
    if (parentWidget())
        InfoBarManager::forParent(parentWidget(), d->position)->add(this);
    else
        fitWidth(QWIDGETSIZE_MAX); // no parent to place it in: a window of its own size
    show();
    raise();

    auto *effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0.0);
    setGraphicsEffect(effect);
    d->fade = new QPropertyAnimation(effect, "opacity", this);
    d->fade->setDuration(fadeMs);
    d->fade->setStartValue(0.0);
    d->fade->setEndValue(1.0);
    d->fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(d->fade, &QPropertyAnimation::finished, this, [this] {
        // Removes the effect once the bar is fully visible, so it paints without the effect. This
        // is skipped if a close has already taken the effect over.
        if (!d->closing)
            setGraphicsEffect(nullptr); // draw directly once fully shown
    });
    d->fade->start(QAbstractAnimation::DeleteWhenStopped);

    // A duration of zero still closes the bar, on the next timer turn; only a negative duration
    // keeps it.
    if (d->duration >= 0)
        d->closeTimer.start(d->duration);
    announce(this);
}

void InfoBar::fadeOut()
{
    if (d->closing)
        return;
    d->closing = true;
    d->closeTimer.stop();
    if (d->fade)
        d->fade->stop();

    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
    // A finished fade-in removed its effect, so a new one at full opacity gives the fade-out
    // something to animate.
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(1.0);
        setGraphicsEffect(effect);
    }
    auto *fade = new QPropertyAnimation(effect, "opacity", this);
    fade->setDuration(fadeMs);
    // Starts from the current opacity, so a bar closed mid fade-in fades out from where it stood
    // rather than jumping to 1.
    fade->setStartValue(effect->opacity());
    fade->setEndValue(0.0);
    fade->setEasingCurve(QEasingCurve::InCubic);
    connect(fade, &QPropertyAnimation::finished, this, [this] {
        hide();
        emit closed();
        deleteLater();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void InfoBar::paintEvent(QPaintEvent *)
{
    const Tokens &t = tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(t.cardStroke, 1));
    // Severity picks the background token; any severity other than Success or Warning gets the
    // error background.
    painter.setBrush(d->severity == Severity::Success   ? t.successBackground
                     : d->severity == Severity::Warning ? t.warningBackground
                                                        : t.errorBackground);
    // The half-pixel inset puts the 1 px border on whole pixels instead of blurring it across two.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

} // namespace fluent

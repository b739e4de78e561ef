/*
 * Builds a frameless window that takes no focus and holds a bubble whose tail points at a target
 * widget, fades it in when shown, and fades it out and deletes it after a timeout or a close
 * click. The constructor lays out the badge, title and content and fixes the window size. The
 * first show calls placeAtTarget, which picks the tail side from the room on screen and stores it
 * with the tail's x in Private. applyTailMargins, tailTip and paintEvent all read those two
 * values. fadeOut sets the closing flag, so later close requests do nothing.
 */
#include "kit/teaching_tip.h"

#include "kit/accessibility.h"
#include "kit/close_button.h"
#include "kit/first_line.h"
#include "kit/severity_icon.h"
#include "kit/theme.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace fluent {
namespace {

constexpr int bubbleWidth = 336;
constexpr int radius = 8;
constexpr int margin = 12;
constexpr int tailDepth = 8;
constexpr int tailHalfWidth = 8;
constexpr int iconSize = 16;
constexpr int fadeMs = 167;
const QSize closeSize(40, 40);
constexpr int closeInset = 4;
// Room around the bubble, inside the translucent window, for its soft shadow.
constexpr int shadow = 8;

// Uses the available geometry of the screen under the target's centre, then the target's own
// screen, then the primary screen. When there is no screen at all, or no target and no primary
// screen, it returns a fixed rectangle.
QRect screenRectFor(QWidget *target)
{
    QScreen *screen = nullptr;
    if (target) {
        const QPoint centre = target->mapToGlobal(target->rect().center());
        screen = QGuiApplication::screenAt(centre);
        if (!screen)
            screen = target->screen();
    }
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
}

} // namespace

class TeachingTip::Private
{
public:
    QPointer<QWidget> target;
    QString title;
    QString content;
    Severity severity = Severity::Success;
    // Negative means the tip never closes on its own; zero or more starts the single-shot close
    // timer with that many milliseconds at each show.
    int duration = -1;
    // The side the caller asked for; placeAtTarget decides the real side in tail from this one
    // each time it runs.
    TailPosition wanted = TailPosition::Bottom;
    TailPosition tail = TailPosition::Bottom; // where the tail is drawn after placing
    // Includes the shadow inset. Before placing, the tip sits at the bubble's centre: 8 + 336 / 2
    // = 176.
    int tailX = shadow + bubbleWidth / 2;     // tail tip, in widget coordinates
    QVBoxLayout *textLayout = nullptr;
    QHBoxLayout *root = nullptr;
    QLabel *titleLabel = nullptr;
    QLabel *contentLabel = nullptr;
    SeverityIcon *icon = nullptr;
    CloseButton *closeButton = nullptr;
    QTimer closeTimer;
    // A guarded pointer, because the animation deletes itself when it stops, and the pointer then
    // reads null.
    QPointer<QPropertyAnimation> fade;
    bool closing = false;
    // Set once the window has been positioned, even when there is no target to position against,
    // so later shows keep the window where it is.
    bool placed = false;
};

// Showing at once sends the first showEvent, which places the tip and starts the fade-in.
TeachingTip *TeachingTip::create(QWidget *target, const QString &title, const QString &content,
                                 Severity severity, bool isClosable, int duration,
                                 TailPosition tail, QWidget *parent)
{
    auto *tip =
        new TeachingTip(target, title, content, severity, isClosable, duration, tail, parent);
    tip->show();
    return tip;
}

TeachingTip::TeachingTip(QWidget *target, const QString &title, const QString &content,
                         Severity severity, bool isClosable, int duration, TailPosition tail,
                         QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint |
                          Qt::WindowDoesNotAcceptFocus),
      d(new Private)
{
    installAccessibleInterfaces();
    d->target = target;
    d->title = title;
    d->content = content;
    d->severity = severity;
    d->duration = duration;
    d->wanted = tail;
    d->tail = tail;

    // The area outside the bubble, the shadow margin and the corners stay see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    // Showing without activating keeps keyboard focus in the window the user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(title);
    setAccessibleDescription(content);

    d->icon = new SeverityIcon(severity, iconSize, this);

    d->titleLabel = new QLabel(title, this);
    QFont titleFont = QApplication::font();
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::DemiBold);
    d->titleLabel->setFont(titleFont);
    d->titleLabel->setWordWrap(true);
    // Title and content are always shown literally and never read as rich text.
    d->titleLabel->setTextFormat(Qt::PlainText);
    d->titleLabel->setVisible(!title.isEmpty());

    d->contentLabel = new QLabel(content, this);
    QFont bodyFont = QApplication::font();
    bodyFont.setPixelSize(14);
    d->contentLabel->setFont(bodyFont);
    d->contentLabel->setWordWrap(true);
    d->contentLabel->setTextFormat(Qt::PlainText);
    d->contentLabel->setVisible(!content.isEmpty());

    d->textLayout = new QVBoxLayout;
    d->textLayout->setContentsMargins(0, 0, 0, 0);
    d->textLayout->setSpacing(4);
    d->textLayout->addWidget(d->titleLabel);
    d->textLayout->addWidget(d->contentLabel);

    d->root = new QHBoxLayout(this);
    d->root->setSpacing(12);
    // The layout must not resize the window, since its size is fixed by hand at the end of the
    // constructor.
    d->root->setSizeConstraint(QLayout::SetNoConstraint);
    // The badge sits on the middle of the first text line.
    auto *iconColumn = new QVBoxLayout;
    // Takes the first line of the title, or of the content when there is no title. With a 20 px
    // line, the top margin is (20 - 16) / 2 = 2. A line shorter than the icon gives 0 through
    // qMax.
    const int lineHeight = firstLineHeight(title.isEmpty() ? d->contentLabel : d->titleLabel);
    iconColumn->setContentsMargins(0, qMax(0, (lineHeight - iconSize) / 2), 0, 0);
    iconColumn->addWidget(d->icon);
    iconColumn->addStretch(1);
    d->root->addLayout(iconColumn);
    d->root->addLayout(d->textLayout, 1);

    if (isClosable) {
        // The close button is not in any layout; applyTailMargins places it by hand in the
        // bubble's top-right corner.
        d->closeButton = new CloseButton(closeSize, this);
        connect(d->closeButton, &QAbstractButton::clicked, this, [this] { fadeOut(); });
    }

    d->closeTimer.setSingleShot(true);
    connect(&d->closeTimer, &QTimer::timeout, this, [this] { fadeOut(); });

    // Theme changes recolour the labels and repaint the bubble, because paintEvent reads the
    // current tokens.
    connect(ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] { applyColors(); });
    applyColors();

    // 336 + 2 * 8 = 352 px, so the bubble keeps a shadow margin on both sides.
    setFixedWidth(bubbleWidth + 2 * shadow);
    // Must run before the height is measured, since totalHeightForWidth includes these margins.
    applyTailMargins();
    // The height is the same whichever side the tail is on; only the margins move. A short
    // text still leaves room for the close button inside the bubble.
    const int buttonRoom = d->closeButton ? 2 * closeInset + closeSize.height() : 0;
    // The floor is 2 * 8 + 8 + (2 * 4 + 40) = 72 px with a close button, or 24 px without one.
    setFixedHeight(
        qMax(d->root->totalHeightForWidth(width()), 2 * shadow + tailDepth + buttonRoom));
}

TeachingTip::~TeachingTip()
{
    delete d;
}

QString TeachingTip::title() const
{
    return d->title;
}

QString TeachingTip::content() const
{
    return d->content;
}

Severity TeachingTip::severity() const
{
    return d->severity;
}

int TeachingTip::duration() const
{
    return d->duration;
}

QWidget *TeachingTip::target() const
{
    return d->target;
}

TailPosition TeachingTip::tailPosition() const
{
    return d->tail;
}

QPoint TeachingTip::tailTip() const
{
    // The tail's point sits on the inner edge of the shadow margin: height() - 8 for a bottom
    // tail, 8 for a top tail.
    const int y = d->tail == TailPosition::Bottom ? height() - shadow : shadow;
    return mapToGlobal(QPoint(d->tailX, y));
}

QAbstractButton *TeachingTip::closeButton() const
{
    return d->closeButton;
}

// The labels take textPrimary through their palette. The bubble's own colours are read in
// paintEvent, so update() is enough for them.
void TeachingTip::applyColors()
{
    const Tokens &t = tokens();
    for (QLabel *label : {d->titleLabel, d->contentLabel}) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, t.textPrimary);
        label->setPalette(pal);
    }
    update();
}

// The margin on the tail's side grows by the tail depth, so the text stays inside the bubble body.
// The right margin is 4 + 40 + 4 = 48 px with a close button instead of 12. The button lands at x
// = 8 + 336 - 4 - 40 = 300, below the top tail if there is one.
void TeachingTip::applyTailMargins()
{
    const int top = d->tail == TailPosition::Top ? tailDepth : 0;
    const int bottom = d->tail == TailPosition::Bottom ? tailDepth : 0;
    // Text keeps clear of the close button in the top-right corner.
    const int right = d->closeButton ? closeInset + closeSize.width() + closeInset : margin;
    d->root->setContentsMargins(shadow + margin, shadow + margin + top, shadow + right,
                                shadow + margin + bottom);
    if (d->closeButton)
        d->closeButton->move(shadow + bubbleWidth - closeInset - closeSize.width(),
                             shadow + top + closeInset);
}

// Without a target the window stays where it is and only counts as placed.
void TeachingTip::placeAtTarget()
{
    if (!d->target) {
        d->placed = true;
        return;
    }
    const QRect screen = screenRectFor(d->target);
    const QPoint topLeft = d->target->mapToGlobal(QPoint(0, 0));
    const QRect target(topLeft, d->target->size());
    // h is the bubble with its tail, without the shadow margins, so the room checks use the
    // visible height.
    const int h = height() - 2 * shadow; // bubble and tail

    const bool roomAbove = target.top() - h >= screen.top();
    // QRect::bottom() is inclusive, so bottom() + 1 is the first row below the target and
    // screen.bottom() + 1 is the first row off screen.
    const bool roomBelow = target.bottom() + 1 + h <= screen.bottom() + 1;
    // The asked side wins unless only the other side fits. If neither side fits, the asked side is
    // kept. Example: asked Bottom, target top at 50, h = 100, screen top 0: no room above, so the
    // tail flips to Top if there is room below.
    if (d->wanted == TailPosition::Bottom)
        d->tail = (roomAbove || !roomBelow) ? TailPosition::Bottom : TailPosition::Top;
    else
        d->tail = (roomBelow || !roomAbove) ? TailPosition::Top : TailPosition::Bottom;

    // A bottom tail puts the bubble just above the target; a top tail puts it just below.
    const int y = d->tail == TailPosition::Bottom ? target.top() - h : target.bottom() + 1;
    const int centreX = target.left() + target.width() / 2;
    int x = centreX - bubbleWidth / 2;
    // Inside the target's window where it fits, as the system's own tips stay; else inside
    // the screen.
    QRect across = screen;
    if (const QWidget *window = d->target->window(); window && window->isVisible()) {
        const QRect inWindow =
            QRect(window->mapToGlobal(QPoint(0, 0)), window->size()).intersected(screen);
        if (inWindow.width() >= bubbleWidth)
            across = inWindow;
    }
    // Clamps the bubble into the chosen area. On a screen spanning 0..1919, x can be at most 1920
    // - 336 = 1584.
    x = qMax(across.left(), qMin(x, across.right() + 1 - bubbleWidth));

    // The tail follows the target but stays on the straight part of the edge.
    const int edge = radius + tailHalfWidth;
    // edge = 16, so the tip stays 16..320 px from the bubble's left. Example: target centre at 10,
    // bubble clamped to x = 0: 10 is raised to 16, and tailX = 24.
    d->tailX = shadow + qBound(edge, centreX - x, bubbleWidth - edge);

    applyTailMargins();
    // The window starts one shadow margin up and to the left of the bubble.
    move(x - shadow, y - shadow);
    d->placed = true;
}

// Placement happens only on the first show. A show after closing has begun starts no new fade-in
// and no timer.
void TeachingTip::showEvent(QShowEvent *event)
{
    if (!d->placed)
        placeAtTarget();
    QWidget::showEvent(event);
    if (d->closing)
        return;
    // Once fully shown, the effect is removed unless a fade-out started meanwhile, since that
    // fade-out needs the effect.
    fadeTo(0.0, 1.0, QEasingCurve::OutCubic, [this] {
        if (!d->closing)
            setGraphicsEffect(nullptr); // drawn directly once fully shown
    });
    if (d->duration >= 0)
        d->closeTimer.start(d->duration);
    // The tip takes no focus, so nothing else would make a screen reader speak it.
    announce(this);
}

// Runs at most once. The timer is stopped so it cannot start a second close. The fade starts from
// the current opacity, so closing mid fade-in does not jump back to opaque.
void TeachingTip::fadeOut()
{
    if (d->closing)
        return;
    d->closing = true;
    d->closeTimer.stop();
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
    // Only after the fade ends is the tip hidden, closed emitted and the object deleted, in that
    // order.
    fadeTo(effect ? effect->opacity() : 1.0, 0.0, QEasingCurve::InCubic, [this] {
        hide();
        emit closed();
        deleteLater();
    });
}

// Stopping any running fade first leaves one animation driving the effect. An existing effect is
// reused rather than stacked.
void TeachingTip::fadeTo(qreal from, qreal to, QEasingCurve::Type curve,
                         const std::function<void()> &done)
{
    // The fade runs through an opacity effect rather than the window's opacity, which not
    // every platform supports.
    if (d->fade)
        d->fade->stop();
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    // Sets the start opacity at once, so the frame before the animation's first tick already
    // matches from.
    effect->setOpacity(from);
    d->fade = new QPropertyAnimation(effect, "opacity", this);
    d->fade->setDuration(fadeMs);
    d->fade->setStartValue(from);
    d->fade->setEndValue(to);
    d->fade->setEasingCurve(curve);
    connect(d->fade, &QPropertyAnimation::finished, this, done);
    d->fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void TeachingTip::paintEvent(QPaintEvent *)
{
    const Tokens &t = tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const qreal top = d->tail == TailPosition::Top ? tailDepth : 0;
    const qreal bottom = d->tail == TailPosition::Bottom ? tailDepth : 0;
    // The bubble is inset by the shadow margin and the tail depth. The half-pixel inset puts the 1
    // px outline on pixel centres.
    const QRectF bubble = QRectF(rect())
                              .adjusted(shadow, shadow + top, -shadow, -shadow - bottom)
                              .adjusted(0.5, 0.5, -0.5, -0.5);

    QPainterPath path;
    path.addRoundedRect(bubble, radius, radius);
    QPainterPath tail;
    const qreal x = d->tailX;
    if (d->tail == TailPosition::Bottom) {
        // The tail's base starts 1 px inside the bubble, so the union leaves no seam between tail
        // and body.
        const qreal base = bubble.bottom() - 1;
        tail.moveTo(x - tailHalfWidth, base);
        tail.lineTo(x, bubble.bottom() + tailDepth);
        tail.lineTo(x + tailHalfWidth, base);
    } else {
        const qreal base = bubble.top() + 1;
        tail.moveTo(x - tailHalfWidth, base);
        tail.lineTo(x, bubble.top() - tailDepth);
        tail.lineTo(x + tailHalfWidth, base);
    }
    tail.closeSubpath();
    path = path.united(tail);

    // Soft shadow: wide faint strokes of the outline, a little lower than the bubble;
    // the opaque fill then covers their inner half.
    const int peak = isDarkTheme() ? 26 : 9;
    const QPainterPath lowered = path.translated(0, 2);
    // Widest stroke first: width 2i with alpha peak * f * f, where f = 1 - i / 9. For i = 8, f =
    // 1/9 and the alpha rounds to 0. For i = 1, f = 8/9 and the alpha is 21 in dark theme and 7 in
    // light. The narrow dark strokes stack near the outline.
    for (int i = shadow; i >= 1; --i) {
        const qreal f = 1.0 - qreal(i) / (shadow + 1);
        painter.strokePath(lowered, QPen(QColor(0, 0, 0, qRound(peak * f * f)), 2.0 * i,
                                         Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }

    painter.setPen(QPen(t.overlayStroke, 1));
    painter.setBrush(t.overlayBackground);
    painter.drawPath(path);
}

} // namespace fluent

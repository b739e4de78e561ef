/*
 * Draws the round severity badge: a circle in the severity's colour with a mark glyph drawn inside
 * it. The static paint lets other widgets draw the badge in their own paint code; the widget is a
 * fixed square of the given size that calls it and repaints on theme changes.
 */
#include "kit/severity_icon.h"

#include "kit/icons.h"
#include "kit/theme.h"

#include <QPainter>

namespace fluent {

SeverityIcon::SeverityIcon(Severity severity, int size, QWidget *parent)
    : QWidget(parent), m_severity(severity)
{
    setFixedSize(size, size);
    // Corners outside the circle show whatever lies behind the widget.
    setAttribute(Qt::WA_TranslucentBackground);
    connect(ThemeNotifier::instance(), &ThemeNotifier::changed, this,
            QOverload<>::of(&QWidget::update));
}

void SeverityIcon::paint(QPainter *painter, const QRectF &rect, Severity severity)
{
    const Tokens &t = tokens();
    // Any severity other than Success or Warning takes the error colour and the Cancel mark.
    const QColor fill = severity == Severity::Success   ? t.successIcon
                        : severity == Severity::Warning ? t.warningIcon
                                                        : t.errorIcon;
    // The glyph takes the colour that text on the fill would have: white on the dark
    // light-theme fills, black on the pale dark-theme ones.
    const QColor glyph = t.severityGlyph;

    // Saved and restored so the caller's painter comes back unchanged.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawEllipse(rect);
    // A quarter of the width on each side: a 16 px badge draws its mark in the middle 8×8.
    const qreal inset = rect.width() * 0.25;
    const FluentIcon mark = severity == Severity::Success   ? FluentIcon::Accept
                            : severity == Severity::Warning ? FluentIcon::Important
                                                            : FluentIcon::Cancel;
    drawIcon(painter, mark, rect.adjusted(inset, inset, -inset, -inset), glyph);
    painter->restore();
}

void SeverityIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(&painter, QRectF(rect()), m_severity);
}

} // namespace fluent

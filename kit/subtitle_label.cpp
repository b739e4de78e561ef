#include "kit/subtitle_label.h"

#include "kit/theme.h"

namespace fluent {

SubtitleLabel::SubtitleLabel(QWidget *parent) : QLabel(parent)
{
    init();
}

SubtitleLabel::SubtitleLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    init();
}

void SubtitleLabel::init()
{
    // Only the size and weight are set, so the family still comes from the application;
    // a later setFont() by the caller replaces all of it.
    QFont subtitle = font();
    subtitle.setPixelSize(20);
    subtitle.setWeight(QFont::DemiBold);
    setFont(subtitle);
    applyThemeColor();
    connect(ThemeNotifier::instance(), &ThemeNotifier::changed, this,
            &SubtitleLabel::applyThemeColor);
}

void SubtitleLabel::applyThemeColor()
{
    QPalette p = palette();
    const QColor text = tokens().textPrimary;
    p.setColor(QPalette::Active, QPalette::WindowText, text);
    p.setColor(QPalette::Inactive, QPalette::WindowText, text);
    p.setColor(QPalette::Disabled, QPalette::WindowText, tokens().textDisabled);
    p.setColor(QPalette::Text, text);
    setPalette(p);
}

} // namespace fluent

#include "kit/primary_push_setting_card.h"

#include "kit/buttons.h"

#include <QHBoxLayout>

namespace fluent {

PrimaryPushSettingCard::PrimaryPushSettingCard(const QString &buttonText, FluentIcon icon,
                                               const QString &title, const QString &content,
                                               QWidget *parent)
    : SettingCard(icon, title, content, parent), m_button(new PrimaryPushButton(buttonText, this))
{
    rowLayout()->addWidget(m_button, 0, Qt::AlignVCenter);
    // The button keeps its own text as its name; the card's line says what it is about.
    m_button->setAccessibleDescription(content);
    connect(m_button, &QAbstractButton::clicked, this, &PrimaryPushSettingCard::clicked);
}

PrimaryPushButton *PrimaryPushSettingCard::button() const
{
    return m_button;
}

} // namespace fluent

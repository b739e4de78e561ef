#pragma once

#include "kit/setting_card.h"

namespace fluent {

class PrimaryPushButton;

// Card ending with an accent push button whose clicks the card re-emits.
class PrimaryPushSettingCard : public SettingCard
{
    Q_OBJECT
public:
    PrimaryPushSettingCard(const QString &buttonText, FluentIcon icon, const QString &title,
                           const QString &content, QWidget *parent = nullptr);
    PrimaryPushButton *button() const;

signals:
    void clicked();

private:
    PrimaryPushButton *m_button;
};

} // namespace fluent

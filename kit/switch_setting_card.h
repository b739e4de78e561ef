#pragma once

#include "kit/core/config.h"
#include "kit/setting_card.h"
#include "kit/switch_button.h"

namespace fluent {

// Card with a switch bound to a boolean item: the switch shows the item's value, and
// toggling it sets the item through config->set(). Disabling the card disables the switch.
class SwitchSettingCard : public SettingCard
{
    Q_OBJECT
public:
    SwitchSettingCard(FluentIcon icon, const QString &title, const QString &content,
                      ConfigBase *config, ConfigItem *item, QWidget *parent = nullptr);
    SwitchButton *switchButton() const;

signals:
    void checkedChanged(bool checked);

private:
    SwitchButton *m_switch;
};

} // namespace fluent

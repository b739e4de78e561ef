#include "kit/switch_setting_card.h"

#include "kit/accessibility.h"

#include <QHBoxLayout>
#include <QSignalBlocker>

namespace fluent {

SwitchSettingCard::SwitchSettingCard(FluentIcon icon, const QString &title, const QString &content,
                                     ConfigBase *config, ConfigItem *item, QWidget *parent)
    : SettingCard(icon, title, content, parent), m_switch(new SwitchButton(this))
{
    // The switch is what a screen reader lands on: it speaks for the card.
    setAccessibleText(m_switch, title, content);
    m_switch->setChecked(item->value().toBool());
    rowLayout()->addWidget(m_switch, 0, Qt::AlignVCenter);

    connect(m_switch, &QAbstractButton::toggled, this, [this, config, item](bool checked) {
        config->set(item, checked);
        const bool stored = item->value().toBool();
        if (stored != checked) {
            // The configuration refused the value: show what it holds.
            const QSignalBlocker block(m_switch);
            m_switch->setChecked(stored);
            m_switch->update();
            return;
        }
        emit checkedChanged(checked);
    });
    // A change made elsewhere moves the switch too.
    connect(item, &ConfigItem::valueChanged, this, [this](const QVariant &value) {
        if (m_switch->isChecked() != value.toBool())
            m_switch->setChecked(value.toBool());
    });
}

SwitchButton *SwitchSettingCard::switchButton() const
{
    return m_switch;
}

} // namespace fluent

#pragma once

#include <QFrame>

namespace fluent {
class OptionsSettingCard;
class PrimaryPushSettingCard;
class SettingCard;
class SubtitleLabel;
class SwitchSettingCard;
} // namespace fluent

namespace korvane {

// The page of options: theme, interface zoom, acrylic effect, update channel, update
// mirror, the school's shared folder when one is set (read-only: the school sets it), and
// the version with the check-for-updates button.
class setting_Widget : public QFrame
{
    Q_OBJECT

public:
    explicit setting_Widget(QWidget *parent = nullptr);

    // The check-for-updates action: reports the recorded version; updating is suspended.
    void update_manner_changed_off();

    // "© {YEAR} {AUTHOR} · 当前版本 {VERSION}"-style line of the about card.
    static QString versionLine();

    fluent::SubtitleLabel *settingLabel = nullptr;
    fluent::OptionsSettingCard *themeCard = nullptr;
    fluent::OptionsSettingCard *zoomCard = nullptr;
    fluent::SwitchSettingCard *micaCard = nullptr;
    fluent::OptionsSettingCard *updatemannerCard = nullptr;
    fluent::OptionsSettingCard *updatesourceCard = nullptr;
    fluent::PrimaryPushSettingCard *aboutupdateCard = nullptr;
    fluent::SettingCard *schoolShareCard = nullptr; // only with a shared folder

    // The content line of the shared folder's card.
    static QString schoolShareLine();

private:
    void showRestartNotice();
};

} // namespace korvane

#pragma once

#include "kit/core/config.h"
#include "kit/icons.h"

#include <QAbstractButton>
#include <QFrame>

class QButtonGroup;
class QLabel;
class QRadioButton;

namespace fluent {

class PrimaryPushButton;

// Toggle switch 40 x 20 (knob 12 px, 14 on hover); a checkable button.
class SwitchButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SwitchButton(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
};

// Card: icon, title, optional content line; min height 68, padding 16, radius 4.
class SettingCard : public QFrame
{
    Q_OBJECT
public:
    SettingCard(FluentIcon icon, const QString &title, const QString &content,
                QWidget *parent = nullptr);
    QString title() const;
    QString content() const; // empty when the card has none
    void setContent(const QString &content);

protected:
    void paintEvent(QPaintEvent *event) override;
    class QHBoxLayout *rowLayout() const; // where subclasses put their trailing control

private:
    class Private;
    Private *d;
};

// Card that expands to show one radio choice per text, bound to an options item of a
// configuration: it shows the item's current value and sets the item through
// config->set() when another choice is made.
class OptionsSettingCard : public QFrame
{
    Q_OBJECT
public:
    OptionsSettingCard(ConfigBase *config, OptionsConfigItem *item, FluentIcon icon,
                       const QString &title, const QString &content,
                       const QStringList &texts, QWidget *parent = nullptr);
    QString title() const;
    QString content() const;
    QList<QRadioButton *> radioButtons() const;
    bool isExpanded() const;
    void setExpanded(bool expanded);

signals:
    void optionChanged(const QVariant &value);

private:
    class Private;
    Private *d;
};

// Card with a switch bound to a boolean item.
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

// Card ending with an accent push button.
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

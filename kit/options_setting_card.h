#pragma once

#include "kit/core/config.h"
#include "kit/icons.h"

#include <QFrame>

class QRadioButton;

namespace fluent {

// Card that expands to show one radio choice per text, bound to an options item of a
// configuration: it shows the item's current value and sets the item through
// config->set() when another choice is made. Texts pair with the item's options in order.
class OptionsSettingCard : public QFrame
{
    Q_OBJECT
public:
    OptionsSettingCard(ConfigBase *config, OptionsConfigItem *item, FluentIcon icon,
                       const QString &title, const QString &content, const QStringList &texts,
                       QWidget *parent = nullptr);
    ~OptionsSettingCard() override;
    QString title() const;
    QString content() const;
    QList<QRadioButton *> radioButtons() const;
    bool isExpanded() const;
    void setExpanded(bool expanded);
    // The text of the current value's choice, as the header shows it.
    QString currentText() const;
    // The row that opens and closes the card: what Tab and screen readers reach (a button
    // named by the title, described by the content line, valued by the current choice).
    QWidget *header() const;

signals:
    void optionChanged(const QVariant &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void choose(int index);
    void showValue(const QVariant &value);
    void applyColors();

    class Private;
    Private *d;
};

} // namespace fluent

#pragma once

#include "kit/icons.h"

#include <QFrame>

class QHBoxLayout;
class QLabel;

namespace fluent {

// Card: icon, title, optional content line; min height 68, padding 16, radius 4. Trailing
// controls go into rowLayout(), right-aligned after the text.
class SettingCard : public QFrame
{
    Q_OBJECT
public:
    SettingCard(FluentIcon icon, const QString &title, const QString &content,
                QWidget *parent = nullptr);
    ~SettingCard() override;
    QString title() const;
    QString content() const; // empty when the card has none
    void setContent(const QString &content);
    // Whether the card paints its own background and stroke; a card used as the header
    // of a larger card leaves that to its owner.
    void setBackgroundVisible(bool visible);

protected:
    void paintEvent(QPaintEvent *event) override;
    QHBoxLayout *rowLayout() const; // where subclasses put their trailing control

private:
    void applyColors();

    class Private;
    Private *d;
};

} // namespace fluent

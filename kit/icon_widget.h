#pragma once

#include "kit/icons.h"

#include <QWidget>

namespace fluent {

// One kit icon at a fixed size, in the theme's primary text colour (disabled text colour
// when the widget is disabled); repaints on theme switches.
class IconWidget : public QWidget
{
    Q_OBJECT
public:
    explicit IconWidget(FluentIcon icon, int size, QWidget *parent = nullptr);
    FluentIcon fluentIcon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FluentIcon m_icon;
};

} // namespace fluent

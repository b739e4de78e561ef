#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace fluent {

enum class ToolTipPosition { Top, Bottom, Right };

// Replaces the plain tooltip of a widget by the kit's overlay: it shows showDelay ms
// after the pointer rests on the widget, at the given side, and hides after the
// widget's toolTipDuration() (forever when it is -1). The text is the widget's toolTip().
class ToolTipFilter : public QObject
{
    Q_OBJECT
public:
    ToolTipFilter(QWidget *parent, int showDelay = 300,
                  ToolTipPosition position = ToolTipPosition::Top);
    ~ToolTipFilter() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    void setShowDelay(int ms);
    int showDelay() const;
    void setPosition(ToolTipPosition position);
    ToolTipPosition position() const;

    // The overlay window (one per filter, reused); null until first shown.
    QWidget *toolTipWindow() const;

private:
    class Private;
    Private *d;
};

// Convenience: sets text and duration and installs the filter (once per widget: a second
// call updates the filter already there).
void setToolTip(QWidget *widget, const QString &text, int durationMs, int showDelay = 300,
                ToolTipPosition position = ToolTipPosition::Top);

} // namespace fluent

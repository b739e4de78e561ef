#pragma once

#include "kit/notice.h"

#include <QWidget>

namespace fluent {

// The round severity badge of tips and bars: a filled circle in the severity colour with
// a check or a cross cut out of it in the background colour.
class SeverityIcon : public QWidget
{
    Q_OBJECT
public:
    explicit SeverityIcon(Severity severity, int size = 16, QWidget *parent = nullptr);
    Severity severity() const { return m_severity; }

    // Paints the badge into rect with the current theme's colours.
    static void paint(QPainter *painter, const QRectF &rect, Severity severity);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Severity m_severity;
};

} // namespace fluent

#pragma once

#include <QProgressBar>

namespace fluent {

class BusyClock;

// Small round progress indicator for tight places (beside a label, in a card, on a button
// row): an accent arc of the value, clockwise from twelve o'clock, over a faint track. With
// the range 0..0 it becomes a busy spinner, an arc that turns while it grows and shrinks,
// only while the ring is visible. The stroke follows the diameter (3 px at the default 28).
// A QProgressBar underneath, so value, range and the accessible name and value work as for
// any progress bar; it draws no text.
class ProgressRing : public QProgressBar
{
    Q_OBJECT
    Q_PROPERTY(int diameter READ diameter WRITE setDiameter)
public:
    explicit ProgressRing(QWidget *parent = nullptr);

    bool isIndeterminate() const;

    // The size hint, both ways; 28 unless set, at least 8.
    int diameter() const { return m_diameter; }
    void setDiameter(int diameter);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BusyClock *m_clock;
    int m_diameter = 28;
};

} // namespace fluent

#pragma once

#include <QProgressBar>

namespace fluent {

class BusyClock;

// Thin horizontal progress bar: a 1 px rail with a 3 px accent indicator of the value.
// With the range 0..0 (QProgressBar's busy convention) an accent segment glides along the
// rail instead, only while the bar is visible. It stays a QProgressBar, so value, range,
// format and the accessible name and value work as for any progress bar; it draws no
// text. Horizontal only; inverted appearance and right-to-left layouts run from the right.
class ProgressBar : public QProgressBar
{
    Q_OBJECT
public:
    explicit ProgressBar(QWidget *parent = nullptr);

    bool isIndeterminate() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BusyClock *m_clock;
};

} // namespace fluent

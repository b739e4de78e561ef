#pragma once

#include <QAbstractButton>

namespace fluent {

// The borderless close button of tips and bars: a 12 px cross, a subtle fill under the
// pointer. Never takes the keyboard focus, so showing a notice leaves the focus alone.
class CloseButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit CloseButton(const QSize &size, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSize m_size;
};

} // namespace fluent

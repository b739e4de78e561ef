#pragma once

#include <QComboBox>

namespace fluent {

// A list that looks like a standard button with a chevron and shows a placeholder while
// it has no current entry. Filling an empty box makes its first entry current (a plain
// QComboBox with a placeholder would stay at -1). choiceChanged is emitted whenever the
// current entry changes to a real entry; clearing the box emits nothing of it.
class ComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit ComboBox(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void choiceChanged(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace fluent

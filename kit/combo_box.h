#pragma once

#include <QComboBox>
#include <QPersistentModelIndex>
#include <QPointer>

class QAbstractItemModel;

namespace fluent {

// A list that looks like a standard button with a chevron and shows a placeholder while
// it has no current entry. Its open list scrolls by finger or drag, and the release that
// ends a drag chooses nothing. Filling an empty box makes its first entry current (a plain
// QComboBox with a placeholder would stay at -1). choiceChanged is emitted whenever the
// current entry changes to a real entry; clearing the box emits nothing of it.
class ComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit ComboBox(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    void showPopup() override;
    void hidePopup() override;

signals:
    void choiceChanged(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void watchModel();
    void onRowsInserted(const QModelIndex &parent, int first, int last);
    void onCurrentIndexChanged(int index);
    void stylePopup();
    int contentWidth(const QString &text) const;

    QPointer<QAbstractItemModel> m_watchedModel;
    QPersistentModelIndex m_lastChoice;
    QWidget *m_popup = nullptr;
};

} // namespace fluent

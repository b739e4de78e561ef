#pragma once

#include <QLayout>
#include <QList>

namespace fluent {

// Lays its items left to right, each at its size hint (within its minimum and maximum
// size), and starts a new line where the next one does not fit the width. Every line is
// centred, and items stand vertically centred in their line. Its height follows its width
// (heightForWidth), so a row of lists too wide for a narrow window or a large zoom wraps
// onto further lines instead of being clipped or squeezed. An item wider than the whole
// width gets the width (never less than its minimum size). Hidden widgets take no room.
class FlowLayout : public QLayout
{
    Q_OBJECT
public:
    explicit FlowLayout(QWidget *parent = nullptr);
    ~FlowLayout() override;

    // Between items of a line, and between lines: the layout's spacing() (as the style or
    // setSpacing() gives it) unless set here.
    void setHorizontalSpacing(int spacing);
    int horizontalSpacing() const;
    void setVerticalSpacing(int spacing);
    int verticalSpacing() const;

    // How many lines the items take at a width (contents margins included).
    int lineCountForWidth(int width) const;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Lays the items out in rect (applying the geometry when apply is set); returns the
    // height used, margins included, and the number of lines in *lines.
    int arrange(const QRect &rect, bool apply, int *lines = nullptr) const;

    QList<QLayoutItem *> m_items;
    int m_horizontal = -1;
    int m_vertical = -1;
};

} // namespace fluent

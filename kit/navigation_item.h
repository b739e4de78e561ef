#pragma once

#include <QAbstractButton>
#include <QIcon>

namespace fluent {

// Kit-internal: one row of the navigation pane (36 px high): 16 px icon, the text in body
// size, subtle hover and pressed fills; the selected row also carries the accent pill.
// A real button, so its text reaches accessibility tools.
class NavigationItem : public QAbstractButton
{
    Q_OBJECT
public:
    NavigationItem(const QIcon &icon, const QString &text, QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    void setCompact(bool compact);
    // The menu button is a fixed square-ish button, never selected.
    void setMenuButton(bool menu);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_selected = false;
    bool m_compact = false;
    bool m_menu = false;
};

// Kit-internal: 1 px divider line with 2 px above and below.
class NavigationSeparator : public QWidget
{
    Q_OBJECT
public:
    explicit NavigationSeparator(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace fluent

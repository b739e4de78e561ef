#pragma once

#include <QIcon>
#include <QWidget>

namespace fluent {

// Covers its parent window with the window background and the icon centred until
// finish(), then fades out and deletes itself. Follows the parent's resizes and stays
// above the parent's other children.
class SplashScreen : public QWidget
{
    Q_OBJECT
public:
    SplashScreen(const QIcon &icon, QWidget *parent);
    void setIconSize(const QSize &size);
    QSize iconSize() const;
    void finish();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QIcon m_icon;
    QSize m_iconSize;
    bool m_finishing = false;
};

} // namespace fluent

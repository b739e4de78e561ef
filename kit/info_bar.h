#pragma once

#include "kit/notice.h"

#include <QFrame>

class QAbstractButton;

namespace fluent {

enum class InfoBarPosition { Top, BottomRight };

// A banner inside its parent: severity icon on a filled circle, title, content, close
// button. Placed at the top centre or the bottom right of the parent, follows the
// parent's resizes, stacks with other bars at the same place without overlapping, and
// closes itself (with a fade) after duration ms (never when duration < 0).
class InfoBar : public QFrame
{
    Q_OBJECT
public:
    static InfoBar *success(const QString &title, const QString &content, Qt::Orientation orient,
                            bool isClosable, int duration, InfoBarPosition position,
                            QWidget *parent);
    static InfoBar *error(const QString &title, const QString &content, Qt::Orientation orient,
                          bool isClosable, int duration, InfoBarPosition position, QWidget *parent);
    ~InfoBar() override;

    QString title() const;
    QString content() const;
    Severity severity() const;
    InfoBarPosition position() const;
    int duration() const;
    QAbstractButton *closeButton() const; // null when not closable

    // Sets the bar's size: as wide as its text asks, at most maxWidth, and as high as the
    // wrapped text then needs (at least 48). Called by the bar's placement.
    void fitWidth(int maxWidth);

signals:
    void closed();

protected:
    InfoBar(Severity severity, const QString &title, const QString &content, Qt::Orientation orient,
            bool isClosable, int duration, InfoBarPosition position, QWidget *parent);
    void paintEvent(QPaintEvent *event) override;

private:
    int naturalWidth() const;
    void applyColors();
    void popUp();
    void fadeOut();

    class Private;
    Private *d;
};

} // namespace fluent

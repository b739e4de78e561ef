#pragma once

#include "kit/notice.h"

#include <QFrame>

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
    static InfoBar *success(const QString &title, const QString &content,
                            Qt::Orientation orient, bool isClosable, int duration,
                            InfoBarPosition position, QWidget *parent);
    static InfoBar *error(const QString &title, const QString &content,
                          Qt::Orientation orient, bool isClosable, int duration,
                          InfoBarPosition position, QWidget *parent);

    QString title() const;
    QString content() const;
    Severity severity() const;
    InfoBarPosition position() const;
    int duration() const;

signals:
    void closed();

protected:
    InfoBar(Severity severity, const QString &title, const QString &content,
            Qt::Orientation orient, bool isClosable, int duration, InfoBarPosition position,
            QWidget *parent);
    void paintEvent(QPaintEvent *event) override;

private:
    class Private;
    Private *d;
};

} // namespace fluent

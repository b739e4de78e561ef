#pragma once

#include "kit/notice.h"

#include <functional>

#include <QEasingCurve>
#include <QPointer>
#include <QWidget>

class QAbstractButton;

namespace fluent {

enum class TailPosition { Bottom, Top };

// A bubble anchored to a control: icon, title, content, close button, and a tail that
// points at the control. With TailPosition::Bottom the bubble stands above the control
// (flipping below when the screen has no room). Closes itself, with a fade, after
// duration ms (never when duration < 0). Owned by parent (usually the page); deletes
// itself when closed.
class TeachingTip : public QWidget
{
    Q_OBJECT
public:
    static TeachingTip *create(QWidget *target, const QString &title, const QString &content,
                               Severity severity, bool isClosable, int duration, TailPosition tail,
                               QWidget *parent);
    ~TeachingTip() override;

    QString title() const;
    QString content() const;
    Severity severity() const;
    int duration() const;
    QWidget *target() const;
    // Where the tail ended up after placing (flipped when the screen had no room), and
    // the global position of its point.
    TailPosition tailPosition() const;
    QPoint tailTip() const;
    QAbstractButton *closeButton() const; // null when not closable

signals:
    void closed();

protected:
    TeachingTip(QWidget *target, const QString &title, const QString &content, Severity severity,
                bool isClosable, int duration, TailPosition tail, QWidget *parent);
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyColors();
    void applyTailMargins();
    void placeAtTarget();
    void fadeOut();
    void fadeTo(qreal from, qreal to, QEasingCurve::Type curve, const std::function<void()> &done);

    class Private;
    Private *d;
};

} // namespace fluent

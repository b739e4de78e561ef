#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QObject>

namespace korvane {

// GitHub's hourly allowance of API calls as its last answer stated it
// (X-RateLimit-Remaining, X-RateLimit-Reset). Shared by every page: the allowance belongs
// to the school's address, not to a project. Kept in memory only.
class ApiAllowance : public QObject
{
    Q_OBJECT

public:
    static ApiAllowance *instance();

    // Takes the fields of an API answer; an answer without them changes nothing.
    void take(const QMap<QByteArray, QByteArray> &headers);
    bool isKnown() const { return m_remaining >= 0; }
    int remaining() const { return m_remaining; }
    // Invalid when the answer named no plausible time.
    QDateTime resetsAt() const { return m_reset; }
    // "剩余 {n} 次, {HH:mm} 重置" ("稍后重置" without a time), empty while unknown.
    QString describe() const;

signals:
    void changed();

private:
    using QObject::QObject;
    int m_remaining = -1;
    QDateTime m_reset;
};

// When the allowance comes back by an answer's field: X-RateLimit-Reset (epoch seconds)
// or Retry-After (seconds from now). Invalid unless it is a number that lies within the
// next 24 hours: a broken or hostile answer is not shown as a time.
QDateTime allowanceResetTime(const QByteArray &epochSeconds, const QDateTime &now);
QDateTime allowanceRetryTime(const QByteArray &seconds, const QDateTime &now);

} // namespace korvane

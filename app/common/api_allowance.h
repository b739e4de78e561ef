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
    bool isKnown() const { return m_remaining >= 0 && m_reset.isValid(); }
    int remaining() const { return m_remaining; }
    QDateTime resetsAt() const { return m_reset; }
    // "剩余 {n} 次, {HH:mm} 重置", empty while unknown.
    QString describe() const;

signals:
    void changed();

private:
    using QObject::QObject;
    int m_remaining = -1;
    QDateTime m_reset;
};

} // namespace korvane

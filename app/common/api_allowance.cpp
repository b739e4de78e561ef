/*
 * Keeps one shared, in-memory record of the API call allowance. take() fills it from an answer's
 * headers and describe() reads it. The two free functions turn a reset or retry header into a
 * local time only when that time falls within the next day.
 */
#include "app/common/api_allowance.h"

namespace korvane {

ApiAllowance *ApiAllowance::instance()
{
    // Created on first call and never deleted, so every caller shares one object and its changed()
    // signal for the whole run.
    static ApiAllowance *allowance = new ApiAllowance;
    return allowance;
}

namespace {

QDateTime withinADay(qint64 secondsAhead, const QDateTime &now)
{
    constexpr qint64 day = 24 * 3600;
    // Example: secondsAhead 3600 gives now plus one hour; 86401 or -1 gives an invalid time.
    return secondsAhead >= 0 && secondsAhead <= day ? now.addSecs(secondsAhead) : QDateTime();
}

} // namespace

QDateTime allowanceResetTime(const QByteArray &epochSeconds, const QDateTime &now)
{
    bool ok = false;
    const qint64 reset = epochSeconds.trimmed().toLongLong(&ok);
    // Compared before any date is made of it: a huge number would wrap into a clock time.
    const qint64 nowSeconds = now.toSecsSinceEpoch();
    if (!ok || reset < nowSeconds)
        return QDateTime();
    return withinADay(reset - nowSeconds, now);
}

QDateTime allowanceRetryTime(const QByteArray &seconds, const QDateTime &now)
{
    bool ok = false;
    const qint64 after = seconds.trimmed().toLongLong(&ok);
    return ok ? withinADay(after, now) : QDateTime();
}

void ApiAllowance::take(const QMap<QByteArray, QByteArray> &headers)
{
    bool remainingOk = false;
    const int remaining = headers.value("x-ratelimit-remaining").trimmed().toInt(&remainingOk);
    // The remaining count must parse as a non-negative integer and the reset header must be
    // present; otherwise the stored state, isKnown() and the signal are untouched.
    if (!remainingOk || remaining < 0 || !headers.contains("x-ratelimit-reset"))
        return;
    m_remaining = remaining;
    m_reset = allowanceResetTime(headers.value("x-ratelimit-reset"), QDateTime::currentDateTime());
    emit changed();
}

QString ApiAllowance::describe() const
{
    if (!isKnown())
        return QString();
    if (!m_reset.isValid())
        return QStringLiteral("剩余 %1 次, 稍后重置").arg(m_remaining);
    return QStringLiteral("剩余 %1 次, %2 重置")
        .arg(m_remaining)
        .arg(m_reset.toString(QStringLiteral("HH:mm")));
}

} // namespace korvane

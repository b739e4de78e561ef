#include "app/common/api_allowance.h"

namespace korvane {

ApiAllowance *ApiAllowance::instance()
{
    static ApiAllowance *allowance = new ApiAllowance;
    return allowance;
}

void ApiAllowance::take(const QMap<QByteArray, QByteArray> &headers)
{
    bool remainingOk = false;
    bool resetOk = false;
    const int remaining = headers.value("x-ratelimit-remaining").trimmed().toInt(&remainingOk);
    const qint64 reset = headers.value("x-ratelimit-reset").trimmed().toLongLong(&resetOk);
    if (!remainingOk || !resetOk || remaining < 0 || reset <= 0)
        return;
    m_remaining = remaining;
    m_reset = QDateTime::fromSecsSinceEpoch(reset).toLocalTime();
    emit changed();
}

QString ApiAllowance::describe() const
{
    if (!isKnown())
        return QString();
    return QStringLiteral("剩余 %1 次, %2 重置")
        .arg(m_remaining)
        .arg(m_reset.toString(QStringLiteral("HH:mm")));
}

} // namespace korvane

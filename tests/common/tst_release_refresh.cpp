// What a failed refresh says: the log line and the cause on the failure tip, for every kind
// of answer, against a fixed clock.

#include "app/common/api_allowance.h"
#include "app/common/release_refresh.h"
#include "tests/support/catalogue_fixture.h"

#include <QtTest>

using namespace korvane;
using korvane::test::entry;
using Kind = RefreshOutcome::Kind;

Q_DECLARE_METATYPE(RefreshOutcome::Kind)

namespace {

using Headers = QMap<QByteArray, QByteArray>;

// 15 Dec 2026, 09:30 local time.
QDateTime fixedNow()
{
    return QDateTime(QDate(2026, 12, 15), QTime(9, 30));
}

} // namespace

class ReleaseRefreshTest : public QObject
{
    Q_OBJECT

private slots:
    void failureNamesItsCause_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<Headers>("headers");
        QTest::addColumn<bool>("timedOut");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<QString>("tip");

        const QString spent = QStringLiteral("GitHub 本小时的访问次数已用完, %1 后可以再次刷新 ✨");
        const qint64 resetAt = fixedNow().addSecs(25 * 60).toSecsSinceEpoch();
        QTest::newRow("allowance spent, reset named")
            << Kind::Status << 403
            << Headers{{"x-ratelimit-remaining", "0"},
                       {"x-ratelimit-reset", QByteArray::number(resetAt)}}
            << false << QString() << "无法获取版本数据: 403" << spent.arg("09:55");
        QTest::newRow("too many requests, Retry-After counts from the answer")
            << Kind::Status << 429 << Headers{{"retry-after", "120"}} << false << QString()
            << "无法获取版本数据: 429" << spent.arg("09:32");
        QTest::newRow("allowance spent, no time said")
            << Kind::Status << 403 << Headers{{"x-ratelimit-remaining", "0"}} << false << QString()
            << "无法获取版本数据: 403"
            << "GitHub 本小时的访问次数已用完, 请稍后再刷新 ✨";
        const QString later = QStringLiteral("GitHub 本小时的访问次数已用完, 请稍后再刷新 ✨");
        const QByteArray huge = "9223372036854775807";
        QTest::newRow("reset at the end of time")
            << Kind::Status << 403
            << Headers{{"x-ratelimit-remaining", "0"}, {"x-ratelimit-reset", huge}} << false
            << QString() << "无法获取版本数据: 403" << later;
        QTest::newRow("reset in the past")
            << Kind::Status << 403
            << Headers{{"x-ratelimit-remaining", "0"}, {"x-ratelimit-reset", "-5"}} << false
            << QString() << "无法获取版本数据: 403" << later;
        QTest::newRow("reset not a number")
            << Kind::Status << 403
            << Headers{{"x-ratelimit-remaining", "0"}, {"x-ratelimit-reset", "x"}} << false
            << QString() << "无法获取版本数据: 403" << later;
        QTest::newRow("retry after the end of time")
            << Kind::Status << 429 << Headers{{"retry-after", huge}} << false << QString()
            << "无法获取版本数据: 429" << later;
        QTest::newRow("forbidden for another reason")
            << Kind::Status << 403 << Headers{{"x-ratelimit-remaining", "41"}} << false << QString()
            << "无法获取版本数据: 403"
            << "GitHub 拒绝了这次刷新 (HTTP 403), 请稍后再试 ✨";
        QTest::newRow("token rejected")
            << Kind::Status << 401 << Headers() << false << QString() << "无法获取版本数据: 401"
            << "GitHub 令牌无效, 请检查 GITHUB_TOKEN 的设置 ✨";
        QTest::newRow("no such project")
            << Kind::Status << 404 << Headers() << false << QString() << "无法获取版本数据: 404"
            << "GitHub 上找不到 ClassIsland/ClassIsland 项目 ✨";
        QTest::newRow("server fault")
            << Kind::Status << 502 << Headers() << false << QString() << "无法获取版本数据: 502"
            << "GitHub 暂时出现故障 (HTTP 502), 请稍后再试 ✨";
        QTest::newRow("no connection")
            << Kind::NoAnswer << 0 << Headers() << false << "Connection refused"
            << "无法获取版本数据: Connection refused"
            << "无法连接到 GitHub, 请检查网络后再试 ✨";
        QTest::newRow("out of time")
            << Kind::NoAnswer << 0 << Headers() << true << "Operation timed out"
            << "无法获取版本数据: Operation timed out"
            << "连接 GitHub 超时, 请检查网络后再试 ✨";
        QTest::newRow("not a list")
            << Kind::NotAList << 200 << Headers() << false << "not a release list"
            << "解析版本数据失败: not a release list"
            << "收到的内容不是版本列表, 可能被网络代理或登录页面拦截了 ✨";
        QTest::newRow("cache not written")
            << Kind::NotSaved << 200 << Headers() << false << "No space left on device"
            << "写入版本缓存失败: No space left on device"
            << "无法保存版本列表: No space left on device ✨";
    }

    void failureNamesItsCause()
    {
        QFETCH(Kind, kind);
        QFETCH(int, status);
        QFETCH(Headers, headers);
        QFETCH(bool, timedOut);
        QFETCH(QString, reason);
        QFETCH(QString, logLine);
        QFETCH(QString, tip);

        RefreshOutcome outcome;
        outcome.kind = kind;
        outcome.fetched.answered = kind != Kind::NoAnswer;
        outcome.fetched.status = status;
        outcome.fetched.headers = headers;
        outcome.fetched.timedOut = timedOut;
        outcome.reason = reason;

        const RefreshFailureText text = refreshFailureText(outcome, entry(), fixedNow());

        QCOMPARE(text.logLine, logLine);
        QCOMPARE(text.tip, tip);
    }

    void allowanceShowsOnlyATimeWithinADay_data()
    {
        QTest::addColumn<QByteArray>("reset");
        QTest::addColumn<QString>("described");
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime soon = now.addSecs(30 * 60);
        QTest::newRow("half an hour ahead")
            << QByteArray::number(soon.toSecsSinceEpoch())
            << QStringLiteral("剩余 0 次, %1 重置").arg(soon.toString("HH:mm"));
        QTest::newRow("the end of time")
            << QByteArray("9223372036854775807") << "剩余 0 次, 稍后重置";
        QTest::newRow("two days ahead")
            << QByteArray::number(now.addDays(2).toSecsSinceEpoch()) << "剩余 0 次, 稍后重置";
        QTest::newRow("in the past") << QByteArray("-5") << "剩余 0 次, 稍后重置";
        QTest::newRow("not a number") << QByteArray("x") << "剩余 0 次, 稍后重置";
    }

    void allowanceShowsOnlyATimeWithinADay()
    {
        QFETCH(QByteArray, reset);
        QFETCH(QString, described);
        ApiAllowance::instance()->take(
            {{"x-ratelimit-remaining", "0"}, {"x-ratelimit-reset", reset}});
        QCOMPARE(ApiAllowance::instance()->describe(), described);
    }
};

QTEST_GUILESS_MAIN(ReleaseRefreshTest)
#include "tst_release_refresh.moc"

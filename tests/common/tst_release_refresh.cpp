// What a failed refresh says: the log line and the cause on the failure tip, for every kind
// of answer, against a fixed clock.

#include "app/common/api_allowance.h"
#include "app/common/release_refresh.h"
#include "tests/support/catalogue_fixture.h"

#include <QtTest>

using namespace korvane;
using korvane::test::entry;
using Kind = RefreshOutcome::Kind;

// Needed so QTest::addColumn and QFETCH can carry these types in the data table.
Q_DECLARE_METATYPE(RefreshOutcome::Kind)
Q_DECLARE_METATYPE(net::FetchResult)

namespace {

using Headers = QMap<QByteArray, QByteArray>;

// 15 Dec 2026, 09:30 local time.
QDateTime fixedNow()
{
    // Passed to refreshFailureText() so that times on the tip do not depend on the real clock.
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
        QTest::addColumn<net::FetchResult>("fetched");
        // The error text of the transport, the parser or the file write; empty for answered Status
        // rows.
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<QString>("tip");

        // %1 takes the reset time as HH:mm. later is the tip used when no usable time can be
        // derived.
        const QString spent = QStringLiteral("GitHub 本小时的访问次数已用完, %1 后可以再次刷新 ✨");
        const QString later = QStringLiteral("GitHub 本小时的访问次数已用完, 请稍后再刷新 ✨");
        // fixedNow() plus 25 minutes, as the epoch seconds of GitHub's reset header: 09:30 plus 25
        // minutes gives 09:55 on the tip.
        const QByteArray resetAt =
            QByteArray::number(fixedNow().addSecs(25 * 60).toSecsSinceEpoch());
        // The largest qint64: as a reset epoch or a Retry-After value, it must not overflow into a
        // time.
        const QByteArray huge = "9223372036854775807";
        // Builds a FetchResult for a server that answered with this status and these headers.
        const auto status = [](long code, const Headers &headers = Headers()) {
            net::FetchResult fetched;
            fetched.answered = true;
            fetched.status = code;
            fetched.headers = headers;
            return fetched;
        };
        const auto spentWith = [&](const QByteArray &reset) {
            return status(403, {{"x-ratelimit-remaining", "0"}, {"x-ratelimit-reset", reset}});
        };

        QTest::newRow("allowance spent, reset named")
            << Kind::Status << spentWith(resetAt) << QString() << "无法获取版本数据: 403"
            << spent.arg("09:55");
        // Retry-After of 120 seconds from 09:30 gives 09:32.
        QTest::newRow("too many requests, Retry-After counts from the answer")
            << Kind::Status << status(429, {{"retry-after", "120"}}) << QString()
            << "无法获取版本数据: 429" << spent.arg("09:32");
        QTest::newRow("allowance spent, no time said")
            << Kind::Status << status(403, {{"x-ratelimit-remaining", "0"}}) << QString()
            << "无法获取版本数据: 403" << later;
        // Unusable reset values (too large, negative or not a number) all fall back to the tip
        // without a time.
        QTest::newRow("reset at the end of time")
            << Kind::Status << spentWith(huge) << QString() << "无法获取版本数据: 403" << later;
        QTest::newRow("reset in the past")
            << Kind::Status << spentWith("-5") << QString() << "无法获取版本数据: 403" << later;
        QTest::newRow("reset not a number")
            << Kind::Status << spentWith("x") << QString() << "无法获取版本数据: 403" << later;
        QTest::newRow("retry after the end of time")
            << Kind::Status << status(429, {{"retry-after", huge}}) << QString()
            << "无法获取版本数据: 429" << later;
        // A 403 with allowance left is a plain refusal, not a spent allowance.
        QTest::newRow("forbidden for another reason")
            << Kind::Status << status(403, {{"x-ratelimit-remaining", "41"}}) << QString()
            << "无法获取版本数据: 403"
            << "GitHub 拒绝了这次刷新 (HTTP 403), 请稍后再试 ✨";
        net::FetchResult rejected = status(401);
        // A 401 names the token only when an Authorization header was sent; without one it gets
        // the generic refusal.
        rejected.authorizationSent = true;
        QTest::newRow("token rejected")
            << Kind::Status << rejected << QString() << "无法获取版本数据: 401"
            << "GitHub 令牌无效, 请检查 GITHUB_TOKEN 的设置 ✨";
        QTest::newRow("401 without a token")
            << Kind::Status << status(401) << QString() << "无法获取版本数据: 401"
            << "GitHub 拒绝了这次刷新 (HTTP 401), 请稍后再试 ✨";
        QTest::newRow("no such project")
            << Kind::Status << status(404) << QString() << "无法获取版本数据: 404"
            << "GitHub 上找不到 ClassIsland/ClassIsland 项目 ✨";
        QTest::newRow("server fault")
            << Kind::Status << status(502) << QString() << "无法获取版本数据: 502"
            << "GitHub 暂时出现故障 (HTTP 502), 请稍后再试 ✨";
        net::FetchResult proxied = status(407);
        // With a proxy and its status set, the log line names the proxy instead of the bare status
        // code.
        proxied.proxy = QStringLiteral("10.0.0.1:3128");
        proxied.proxyStatus = 407;
        QTest::newRow("the proxy wants a login")
            << Kind::Status << proxied << QString()
            << "无法获取版本数据: 代理服务器 10.0.0.1:3128 拒绝了请求 (HTTP 407)"
            << "代理服务器 10.0.0.1:3128 拒绝了请求 (HTTP 407), 请检查代理设置 ✨";
        // The server never answered because the proxy refused the tunnel with 403, and the proxy
        // text replaces the transport reason in the log line.
        net::FetchResult tunnel;
        tunnel.proxy = QStringLiteral("10.0.0.1:3128");
        tunnel.proxyStatus = 403;
        QTest::newRow("the proxy refuses the tunnel")
            << Kind::NoAnswer << tunnel << "CONNECT tunnel failed, response 403"
            << "无法获取版本数据: 代理服务器 10.0.0.1:3128 拒绝了请求 (HTTP 403)"
            << "代理服务器 10.0.0.1:3128 拒绝了请求 (HTTP 403), 请检查代理设置 ✨";
        // A default FetchResult is a request that got no answer: the reason is logged and the tip
        // asks the user to check the network.
        net::FetchResult lost;
        QTest::newRow("no connection") << Kind::NoAnswer << lost << "Connection refused"
                                       << "无法获取版本数据: Connection refused"
                                       << "无法连接到 GitHub, 请检查网络后再试 ✨";
        net::FetchResult late;
        // timedOut selects the timeout tip instead of the connection tip.
        late.timedOut = true;
        QTest::newRow("out of time") << Kind::NoAnswer << late << "Operation timed out"
                                     << "无法获取版本数据: Operation timed out"
                                     << "连接 GitHub 超时, 请检查网络后再试 ✨";
        QTest::newRow("not a list") << Kind::NotAList << status(200) << "not a release list"
                                    << "解析版本数据失败: not a release list"
                                    << "收到的内容不是版本列表, 可能被网络代理或登录页面拦截了 ✨";
        // For a failed cache write, the reason reaches the tip as well as the log line.
        QTest::newRow("cache not written")
            << Kind::NotSaved << status(200) << "No space left on device"
            << "写入版本缓存失败: No space left on device"
            << "无法保存版本列表: No space left on device ✨";
    }

    void failureNamesItsCause()
    {
        QFETCH(Kind, kind);
        QFETCH(net::FetchResult, fetched);
        QFETCH(QString, reason);
        QFETCH(QString, logLine);
        QFETCH(QString, tip);

        // Only the fields the row sets are filled; the rest keep RefreshOutcome's defaults.
        RefreshOutcome outcome;
        outcome.kind = kind;
        outcome.fetched = fetched;
        outcome.reason = reason;

        const RefreshFailureText text = refreshFailureText(outcome, entry(), fixedNow());

        QCOMPARE(text.logLine, logLine);
        QCOMPARE(text.tip, tip);
    }

    void allowanceShowsOnlyATimeWithinADay_data()
    {
        QTest::addColumn<QByteArray>("reset");
        QTest::addColumn<QString>("described");
        // describe() is given no clock, so these rows are built from the real current time.
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime soon = now.addSecs(30 * 60);
        QTest::newRow("half an hour ahead")
            << QByteArray::number(soon.toSecsSinceEpoch())
            << QStringLiteral("剩余 0 次, %1 重置").arg(soon.toString("HH:mm"));
        QTest::newRow("the end of time")
            << QByteArray("9223372036854775807") << "剩余 0 次, 稍后重置";
        // A reset more than a day ahead gets only the vague wording, even though its time is
        // valid.
        QTest::newRow("two days ahead")
            << QByteArray::number(now.addDays(2).toSecsSinceEpoch()) << "剩余 0 次, 稍后重置";
        QTest::newRow("in the past") << QByteArray("-5") << "剩余 0 次, 稍后重置";
        QTest::newRow("not a number") << QByteArray("x") << "剩余 0 次, 稍后重置";
    }

    void allowanceShowsOnlyATimeWithinADay()
    {
        QFETCH(QByteArray, reset);
        QFETCH(QString, described);
        // Each row overwrites the singleton's state with a spent allowance and the row's reset
        // value.
        ApiAllowance::instance()->take(
            {{"x-ratelimit-remaining", "0"}, {"x-ratelimit-reset", reset}});
        QCOMPARE(ApiAllowance::instance()->describe(), described);
    }
};

// No widgets are involved, so an application without a GUI is enough.
QTEST_GUILESS_MAIN(ReleaseRefreshTest)
#include "tst_release_refresh.moc"

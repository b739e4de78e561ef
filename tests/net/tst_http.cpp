/*
 * Checks the program's HTTP fetch against local fake servers. Each slot routes canned answers on a
 * FakeGitHubServer, calls net::fetch, and compares the FetchResult's answered flag, status, body,
 * error and timedOut with what the server recorded. Local helpers build gzip and deflate bodies
 * and short time limits, so stalls end quickly. Network state is set up once in initTestCase, and
 * the default timeout is cleared after every slot so one test's setting does not reach the next.
 * The accepted endpoints are changed either by pointEndpointsHere or by clearing the environment
 * overrides and reloading.
 */
#include "app/net/endpoints.h"
#include "app/net/http.h"
#include "tests/support/fake_github_server.h"

#include <QTcpServer>
#include <QtTest>

using namespace korvane;
using korvane::test::FakeGitHubServer;
using korvane::test::FakeResponse;

// Registers FakeResponse with Qt's meta-type system, which QTest::addColumn and QFETCH need to
// carry it as row data.
Q_DECLARE_METATYPE(korvane::test::FakeResponse)

namespace {

// Content codings as web servers send them: "deflate" is zlib's stream, "gzip" the raw
// deflate data inside RFC 1952's header and trailer.
QByteArray deflate(const QByteArray &data)
{
    // Level 9 is zlib's strongest setting. After the four bytes are dropped, a complete zlib
    // stream remains, header and checksum included, which is what a deflate-coded answer carries.
    return qCompress(data, 9).mid(4); // without Qt's length prefix
}

// Wraps the raw deflate data in a gzip member: fixed header bytes, then the compressed data, then
// a checksum and the input size, each written as four bytes.
QByteArray gzip(const QByteArray &data)
{
    const QByteArray zlib = deflate(data);
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    // For a 50-byte zlib stream this keeps 44 bytes, from offset 2 through 45.
    out += zlib.mid(2, zlib.size() - 6); // between zlib's header and its Adler-32
    // Bitwise checksum over the uncompressed input. 0u - (crc & 1u) is all ones when the low bit
    // is set and zero otherwise, so the constant is XORed in only on those bits.
    quint32 crc = 0xffffffffu;
    for (const char byte : data) {
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    // The complemented checksum goes first, then the length, each low byte first. The size is cut
    // to 32 bits, so it is exact only for inputs under 4 GiB.
    for (const quint32 value : {~crc, static_cast<quint32>(data.size())}) {
        for (int shift = 0; shift < 32; shift += 8)
            out += static_cast<char>((value >> shift) & 0xffu);
    }
    return out;
}

// Allows 2 s to connect and 1 s of silence, so a stalled server fails the fetch within about a
// second instead of running on default Limits.
net::Limits shortLimits()
{
    net::Limits limits;
    limits.connect = std::chrono::seconds(2);
    limits.dataWait = std::chrono::seconds(1);
    return limits;
}

} // namespace

class HttpTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { net::globalInit(); }
    // Runs after each slot. Resetting to no value keeps the unset check in
    // defaultTimeoutBoundsTransfersThatObeyIt valid whatever ran before it.
    void cleanup() { net::setDefaultTimeout(std::nullopt); }

    void fetchSendsUserAgentAndNoCredentials()
    {
        FakeGitHubServer server;
        // Makes releasesUrl resolve to this server, so the path built for owner o and repo r has
        // to match the route exactly.
        server.pointEndpointsHere();
        server.route("/repos/o/r/releases", FakeResponse::json("[]"));

        const net::FetchResult result = net::fetch(net::releasesUrl("o", "r"), net::Limits());

        QVERIFY2(result.answered, qPrintable(result.error));
        QCOMPARE(result.status, 200L);
        QCOMPARE(result.body, QByteArray("[]"));
        QCOMPARE(server.requestCount(), 1);
        const test::RecordedRequest request = server.requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        // Header names are looked up in lower case, and the agent string must match byte for byte.
        QCOMPARE(request.headers.value("user-agent"),
                 QByteArray("Korvane/1.3.1.0 (+https://github.com/Korvane/Korvane)"));
        QCOMPARE(net::userAgent(), request.headers.value("user-agent"));
        QVERIFY(!request.headers.contains("authorization"));
        QVERIFY(!request.headers.contains("cookie"));
    }

    void fetchReportsErrorStatusesAsAnswers()
    {
        FakeGitHubServer server;
        server.route("/limited", FakeResponse::json(R"({"message":"rate limit"})", 403));

        const net::FetchResult result = net::fetch(server.baseUrl() + "/limited", net::Limits());

        // A 403 still counts as an answer: answered is true, the error is empty, and the body is
        // kept so callers can read the server's message.
        QVERIFY(result.answered);
        QCOMPARE(result.status, 403L);
        QVERIFY(result.error.isEmpty());
        QCOMPARE(result.body, QByteArray(R"({"message":"rate limit"})"));
    }

    void fetchFollowsRedirectToAnotherHost()
    {
        FakeGitHubServer first;
        FakeGitHubServer second;
        first.pointEndpointsHere(); // plain http allowed for redirects
        // Another host in curl's eyes: localhost instead of 127.0.0.1, another port.
        const QString target = QStringLiteral("http://localhost:%1/final").arg(second.port());
        first.route("/start", FakeResponse::redirect(target, 302));
        second.route("/final", FakeResponse::json("\"there\""));

        const net::FetchResult result = net::fetch(first.baseUrl() + "/start", net::Limits());

        QVERIFY2(result.answered, qPrintable(result.error));
        QCOMPARE(result.status, 200L);
        QCOMPARE(result.body, QByteArray("\"there\""));
        QCOMPARE(second.requestCount(), 1);
        // The credential check is made on the second host, where a forwarded header would reach
        // another origin.
        QVERIFY(!second.requests().first().headers.contains("authorization"));
    }

    void fetchStopsAfterTenRedirects()
    {
        FakeGitHubServer server;
        server.pointEndpointsHere();
        // Routes hop0 through hop11, each pointing at the next. The route for hop11 exists but is
        // never asked for, which shows that the redirect limit ends the chain and not a missing
        // route.
        for (int i = 0; i < 12; ++i)
            server.route(
                QStringLiteral("/hop%1").arg(i),
                FakeResponse::redirect(server.baseUrl() + QStringLiteral("/hop%1").arg(i + 1)));

        const net::FetchResult result = net::fetch(server.baseUrl() + "/hop0", net::Limits());

        QVERIFY(!result.answered);
        QVERIFY(!result.error.isEmpty());
        QCOMPARE(server.requestCount(), 11); // the first request and ten redirects
    }

    void fetchRefusesRedirectToUnlistedScheme()
    {
        FakeGitHubServer server;
        // With the endpoint overrides gone, the plain http base of the fake server is refused
        // before any connection, as the zero request count shows.
        qunsetenv("KORVANE_GITHUB_API");
        qunsetenv("KORVANE_GITHUB_WEB");
        qunsetenv("KORVANE_MIRROR_GHFAST");
        qunsetenv("KORVANE_MIRROR_GH_PROXY");
        net::Endpoints::reload(); // https only
        const net::FetchResult result = net::fetch(server.baseUrl() + "/x", net::Limits());
        QVERIFY(!result.answered);
        QCOMPARE(server.requestCount(), 0);

        server.pointEndpointsHere();
        // pointEndpointsHere lets the http base through again, so what is refused here is the
        // file: target of the redirect, and none of its bytes reach the body.
        server.route("/file", FakeResponse::redirect("file:///etc/passwd"));
        const net::FetchResult redirected = net::fetch(server.baseUrl() + "/file", net::Limits());
        QVERIFY(!redirected.answered);
        QVERIFY(redirected.body.isEmpty());
    }

    void fetchReportsTransferFailures_data()
    {
        QTest::addColumn<FakeResponse>("response");
        QTest::addColumn<bool>("timedOut");

        // Both stalls must end as timeouts. A connection closed after 10 of 1000 body bytes fails
        // without being a timeout.
        QTest::newRow("stall before headers") << FakeResponse::stallBeforeHeaders() << true;
        QTest::newRow("stall mid body")
            << FakeResponse::stallMidBody(QByteArray(1000, 'x'), 10) << true;
        QTest::newRow("body cut short")
            << FakeResponse::cutShort(QByteArray(1000, 'x'), 10) << false;
    }

    void fetchReportsTransferFailures()
    {
        QFETCH(FakeResponse, response);
        QFETCH(bool, timedOut);
        FakeGitHubServer server;
        server.pointEndpointsHere();
        server.route("/r", response);

        const net::FetchResult result = net::fetch(server.baseUrl() + "/r", shortLimits());

        QVERIFY(!result.answered);
        QVERIFY(!result.error.isEmpty());
        // A failed transfer hands back no partial body.
        QVERIFY(result.body.isEmpty());
        QCOMPARE(result.timedOut, timedOut);
    }

    void fetchAsksForCompressedAnswersAndUnpacksThem_data()
    {
        QTest::addColumn<QByteArray>("coding");
        QTest::newRow("gzip") << QByteArray("gzip");
        QTest::newRow("deflate") << QByteArray("deflate");
    }

    void fetchAsksForCompressedAnswersAndUnpacksThem()
    {
        QFETCH(QByteArray, coding);
        FakeGitHubServer server;
        server.pointEndpointsHere();
        QByteArray list = "[";
        // Two hundred release entries give a large, repetitive body. The trailing comma after the
        // last entry is overwritten with the closing bracket to keep the JSON valid.
        for (int i = 0; i < 200; ++i)
            list += "{\"tag_name\":\"v1." + QByteArray::number(i) + "\",\"assets\":[]},";
        list[list.size() - 1] = ']';
        FakeResponse response = FakeResponse::json(coding == "gzip" ? gzip(list) : deflate(list));
        response.headers.append(qMakePair(QByteArray("Content-Encoding"), coding));
        server.route("/repos/o/r/releases", response);

        const net::FetchResult result =
            net::fetch(server.baseUrl() + "/repos/o/r/releases", net::Limits());

        QVERIFY2(result.answered, qPrintable(result.error));
        QCOMPARE(result.body, list);
        // The request must have offered this coding in Accept-Encoding, and the body must come
        // back decoded exactly.
        const QByteArray asked = server.requests().value(0).headers.value("accept-encoding");
        QVERIFY2(asked.contains(coding), asked.constData());
    }

    void fetchCapsTheAnswerHowEverItIsEncoded_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("compressed");
        QTest::addColumn<bool>("answered");

        // 64 << 20 is 67,108,864 bytes, 64 MiB. The rows check this boundary both compressed and
        // plain.
        const int cap = 64 << 20;
        QTest::newRow("compressed, exactly the cap") << cap << true << true;
        QTest::newRow("compressed, one byte over") << cap + 1 << true << false;
        QTest::newRow("plain, one byte over") << cap + 1 << false << false;
    }

    void fetchCapsTheAnswerHowEverItIsEncoded()
    {
        // A few kilobytes of deflate unpack to any size: the cap counts what is kept.
        QFETCH(int, size);
        QFETCH(bool, compressed);
        QFETCH(bool, answered);
        FakeGitHubServer server;
        server.pointEndpointsHere();
        FakeResponse response;
        {
            // Zero bytes compress to a tiny deflate body, so the compressed rows send little over
            // the wire yet unpack to the full size.
            const QByteArray content(size, '\0');
            if (compressed) {
                response = FakeResponse::bytes(deflate(content));
                response.headers.append(
                    qMakePair(QByteArray("Content-Encoding"), QByteArray("deflate")));
            } else {
                response = FakeResponse::bytes(content);
            }
        }
        server.route("/big", response);

        const net::FetchResult result = net::fetch(server.baseUrl() + "/big", net::Limits());

        QCOMPARE(result.answered, answered);
        if (answered) {
            QCOMPARE(result.body.size(), size);
        } else {
            // An oversized answer fails with this exact message, no body and no timeout flag.
            QCOMPARE(result.error, QStringLiteral("answer larger than 64 MiB"));
            QVERIFY(result.body.isEmpty());
            QVERIFY(!result.timedOut);
        }
    }

    void fetchReportsRefusedConnection()
    {
        // Connecting to refusingPort fails, so no HTTP exchange happens and the status stays 0.
        const net::FetchResult result = net::fetch(
            QStringLiteral("http://127.0.0.1:%1/x").arg(FakeGitHubServer::refusingPort()),
            net::Limits());

        QVERIFY(!result.answered);
        QCOMPARE(result.status, 0L);
        QVERIFY2(result.error.contains("connect", Qt::CaseInsensitive), qPrintable(result.error));
    }

    void defaultTimeoutBoundsTransfersThatObeyIt()
    {
        FakeGitHubServer server;
        server.pointEndpointsHere();
        server.route("/stall", FakeResponse::stallBeforeHeaders());

        // The default starts unset. Once set to 1 s, it bounds a fetch whose Limits set nothing
        // else, so the stall ends as a timeout.
        QCOMPARE(net::defaultTimeout(), std::optional<net::Millis>());
        net::setDefaultTimeout(std::chrono::seconds(1));
        const net::FetchResult result = net::fetch(server.baseUrl() + "/stall", net::Limits());
        QVERIFY(result.timedOut);
    }
};

// Runs the slots without a GUI application object.
QTEST_GUILESS_MAIN(HttpTest)
#include "tst_http.moc"

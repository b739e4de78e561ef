// Cost of one release-list refresh of a software page: a 100-release answer of about
// 2 MB served on 127.0.0.1, parsed, written to the cache, and both lists refilled (with
// the settings writes of the tag and asset choice). The refresh runs as the program runs
// it, from the event loop, with a 5 ms timer beside it: besides the time from click to
// outcome and the GUI thread's CPU time in it, the longest gap between two turns of the
// loop (how long the window could not repaint). Then the same for a refresh whose server
// never answers, given up after 10 s. Prints medians and, for orientation, the median of
// each step on its own.
//
//   bench_refresh [runs] [--refresh-only]
//
// runs defaults to 20; --refresh-only skips the steps measured on their own (for a
// profiler). QT_QPA_PLATFORM=offscreen is set if unset.

#include "app/common/catalogue.h"
#include "app/common/json.h"
#include "app/common/log_sink.h"
#include "app/common/settings_store.h"
#include "app/net/endpoints.h"
#include "app/net/http.h"
#include "app/view/software_page.h"
#include "bench/bench_support.h"
#include "kit/buttons.h"
#include "kit/combo_box.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <time.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using namespace korvane;
using korvane::bench::median;
using korvane::bench::statusKib;

namespace {

// Answers every request with the same 200 JSON body, on a thread of its own (the refresh
// blocks the GUI thread while it waits).
class LoopbackServer
{
public:
    // Starts the serving thread, then blocks until run() has published the listening port, so
    // baseUrl() is usable as soon as the constructor returns.
    explicit LoopbackServer(QByteArray body) : m_body(std::move(body))
    {
        // The thread is started in the body rather than the initializer list, so m_stop, the
        // mutex, the condition variable and m_port are all constructed before run() touches them.
        m_thread = std::thread([this] { run(); });
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate covers a notify that arrives before this wait begins; m_port stays 0 until
        // run() has called listen.
        m_ready.wait(lock, [this] { return m_port != 0; });
    }
    ~LoopbackServer()
    {
        // run() checks the flag between 50 ms waits for a connection, so join returns within about
        // 50 ms once any answer in progress has finished.
        m_stop = true;
        m_thread.join();
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    void run()
    {
        // The server is created inside run() so that it and its sockets belong to the serving
        // thread, which drives them only through blocking waits and has no event loop.
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_port = server.serverPort();
        }
        m_ready.notify_all();
        // The head is built once and is the same for every answer. Content-Length lets the client
        // stop reading at the body's end, and Connection: close matches the socket being closed
        // after each answer.
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                "Connection: close\r\nContent-Length: " +
                                QByteArray::number(m_body.size()) + "\r\n\r\n";
        // The 50 ms timeout is what bounds how long the destructor waits for m_stop to be seen.
        while (!m_stop) {
            if (!server.waitForNewConnection(50))
                continue;
            QTcpSocket *socket = server.nextPendingConnection();
            QByteArray request;
            // Reads only up to the end of the request headers, and the request itself is never
            // inspected. If no bytes arrive within 5 s, the answer is sent anyway.
            while (!request.contains("\r\n\r\n") && socket->waitForReadyRead(5000))
                request += socket->readAll();
            socket->write(head);
            socket->write(m_body);
            // Flushes the whole roughly 2 MB body before disconnecting, so the client receives all
            // Content-Length bytes.
            while (socket->bytesToWrite() > 0 && socket->waitForBytesWritten(5000)) {
            }
            // Waits for the disconnect only while the socket is still connected, then frees it
            // before taking the next connection.
            socket->disconnectFromHost();
            if (socket->state() != QAbstractSocket::UnconnectedState)
                socket->waitForDisconnected(5000);
            delete socket;
        }
    }

    QByteArray m_body;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_ready;
    // 0 means not yet listening. It is written under m_mutex and read by the constructor's wait.
    quint16 m_port = 0;
};

// Builds a user object in GitHub's shape, with every URL member derived from the login. For
// example, id 7 gives login "teacher-7" and html_url ".../users/teacher-7/html_url".
Json user(int id)
{
    const std::string login = "teacher-" + std::to_string(id);
    Json u = Json::object();
    u["login"] = login;
    u["id"] = id;
    u["node_id"] = "MDQ6VXNlcj" + std::to_string(id);
    u["avatar_url"] = "https://avatars.githubusercontent.com/u/" + std::to_string(id) + "?v=4";
    u["gravatar_id"] = "";
    for (const char *member : {"url", "html_url", "followers_url", "following_url", "gists_url",
                               "starred_url", "subscriptions_url", "organizations_url", "repos_url",
                               "events_url", "received_events_url"})
        u[member] = "https://api.github.com/users/" + login + "/" + member;
    u["type"] = "User";
    u["user_view_type"] = "public";
    u["site_admin"] = false;
    return u;
}

// A release list shaped like GitHub's: every member, ten assets, long Chinese notes.
QByteArray githubAnswer(int releases)
{
    const std::string api = "https://api.github.com/repos/ClassIsland/ClassIsland";
    std::string notes;
    // The same 60 lines of notes go into every release body; they are what makes the answer about
    // 2 MB.
    for (int i = 0; i < 60; ++i)
        notes += "- 修复了课表在夜间模式下显示不全的问题, 新增提醒音效 (#" + std::to_string(i) +
                 ") by @teacher-" + std::to_string(i) + "\r\n";
    Json list = Json::array();
    for (int r = 0; r < releases; ++r) {
        // Tags count down, so the newest comes first. With 100 releases, r = 0 gives "1.100.0" and
        // r = 99 gives "1.1.0".
        const std::string tag = "1." + std::to_string(releases - r) + ".0";
        const int id = 150000000 + r;
        Json release = Json::object();
        release["url"] = api + "/releases/" + std::to_string(id);
        release["assets_url"] = api + "/releases/" + std::to_string(id) + "/assets";
        release["upload_url"] =
            "https://uploads.github.com/repos/ClassIsland/ClassIsland/releases/" +
            std::to_string(id) + "/assets{?name,label}";
        release["html_url"] = "https://github.com/ClassIsland/ClassIsland/releases/tag/" + tag;
        release["id"] = id;
        release["author"] = user(41898282);
        release["node_id"] = "RE_kwDOF" + std::to_string(id);
        release["tag_name"] = tag;
        release["target_commitish"] = "master";
        release["name"] = "ClassIsland " + tag;
        release["draft"] = false;
        // Every third release is a prerelease: r = 1, 4, 7 and so on.
        release["prerelease"] = r % 3 == 1;
        release["created_at"] = "2024-05-01T07:58:10Z";
        release["published_at"] = "2024-05-01T08:20:41Z";
        Json assets = Json::array();
        for (int a = 0; a < 10; ++a) {
            const std::string name = "ClassIsland_" + tag + "_part" + std::to_string(a) + ".zip";
            Json asset = Json::object();
            asset["url"] = api + "/releases/assets/" + std::to_string(id * 10 + a);
            // The largest asset id is 150000099 * 10 + 9 = 1500000999, which still fits in an int.
            asset["id"] = id * 10 + a;
            asset["node_id"] = "RA_kwDOF" + std::to_string(id * 10 + a);
            asset["name"] = name;
            asset["label"] = nullptr;
            asset["uploader"] = user(51234567 + a);
            asset["content_type"] = "application/x-zip-compressed";
            asset["state"] = "uploaded";
            asset["size"] = 87421355 + a;
            asset["digest"] =
                "sha256:3f9a0c1b2d4e5f60718293a4b5c6d7e8f9012345678901234567890abcdef" +
                std::to_string(1000 + a);
            asset["download_count"] = 1832 - a;
            asset["created_at"] = "2024-05-01T08:12:33Z";
            asset["updated_at"] = "2024-05-01T08:13:02Z";
            asset["browser_download_url"] =
                "https://github.com/ClassIsland/ClassIsland/releases/download/" + tag + "/" + name;
            assets.push_back(std::move(asset));
        }
        release["assets"] = std::move(assets);
        release["tarball_url"] = api + "/tarball/" + tag;
        release["zipball_url"] = api + "/zipball/" + tag;
        release["body"] = "## 更新内容 " + tag + "\r\n\r\n" + notes;
        Json reactions = Json::object();
        reactions["url"] = api + "/releases/" + std::to_string(id) + "/reactions";
        reactions["total_count"] = 7;
        reactions["+1"] = 3;
        reactions["heart"] = 1;
        release["reactions"] = std::move(reactions);
        list.push_back(std::move(release));
    }
    const std::string text = list.dump();
    // The dumped text is copied byte for byte into the QByteArray that the server sends and that
    // the parse step reads.
    return QByteArray(text.data(), static_cast<int>(text.size()));
}

// CPU time of the calling thread, in ms; 0 where the platform gives none.
double threadCpuMs()
{
#ifdef Q_OS_UNIX
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
#else
    return 0;
#endif
}

// Holds one refresh's figures: wall time from the click to Idle, the GUI thread's CPU time, and
// the longest gap between turns of the event loop.
struct Turns
{
    double wallMs = 0;
    double cpuMs = 0;
    double longestGapMs = 0;
};

// Clicks refresh and runs the event loop until the outcome is in.
Turns refreshOnce(SoftwarePage &page)
{
    Turns out;
    QEventLoop loop;
    // The refresh counts as done when the actions report Idle. The handle is kept so the
    // connection can be removed before the loop goes out of scope; without that, a later Idle
    // would quit a destroyed loop.
    const auto done = QObject::connect(page.actions(), &SoftwareActions::activityChanged,
                                       [&](SoftwareActions::Activity a) {
                                           if (a == SoftwareActions::Activity::Idle)
                                               loop.quit();
                                       });
    // CPU time is sampled and the meter is started before the click, so the click handler's own
    // work is included in both figures.
    const double cpuBefore = threadCpuMs();
    const bench::LoopGapMeter gaps;
    page.controls().refresh_button->click();
    loop.exec();
    // Wall time comes from the meter's clock, which started just before the click.
    out.wallMs = gaps.elapsedMs();
    out.cpuMs = threadCpuMs() - cpuBefore;
    out.longestGapMs = gaps.longestMs();
    QObject::disconnect(done);
    return out;
}

template <typename F> double timeMs(F &&f)
{
    QElapsedTimer timer;
    timer.start();
    f();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    // This must happen before QApplication is constructed, because the platform plugin is chosen
    // then.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // runs is at least 1, so a non-numeric or zero argument ("0" or "x") gives 1, and no argument
    // gives 20. This also keeps max_element below from working on an empty vector.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    // The flag is recognised only as the second argument, after runs.
    const bool refreshOnly = argc > 2 && QByteArray(argv[2]) == "--refresh-only";

    QTemporaryDir dir;
    // The temporary directory becomes the working directory, so the relative copy.json below is
    // written into it.
    QDir::setCurrent(dir.path());
    LogSink::open(logFolder());
    net::globalInit();

    // One answer is built and used both by the server and by the parse step measured on its own.
    const QByteArray answer = githubAnswer(100);
    LoopbackServer server(answer);
    // KORVANE_GITHUB_API is always followed by Endpoints::reload, so the new base URL is picked
    // up.
    qputenv("KORVANE_GITHUB_API", server.baseUrl().toUtf8());
    net::Endpoints::reload();

    const SoftwareEntry &entry = catalogue().front();
    write_start_defaults(entry);
    SoftwarePage page(entry, nullptr);
    // The warm-up refresh is not recorded.
    refreshOnce(page); // warm-up: first connection, cache file created

    std::vector<double> refresh, refreshCpu, gaps, fetch, parse, format, write, read;
    const QString url =
        net::releasesUrl(entry.software_name_download_first, entry.software_name_download_second);
    for (int i = 0; i < runs; ++i) {
        const Turns turns = refreshOnce(page);
        refresh.push_back(turns.wallMs);
        refreshCpu.push_back(turns.cpuMs);
        gaps.push_back(turns.longestGapMs);
        if (refreshOnly)
            continue;
        // Fetch uses the page's own limits, so the GET alone runs under the same constraints as
        // the GET inside a refresh.
        fetch.push_back(timeMs([&] { net::fetch(url, page.refreshLimits()); }));
        Json parsed;
        // parsed is captured by reference and filled here. The format and write steps then use
        // this result.
        parse.push_back(timeMs([&] { parsed = parseJson(answer); }));
        format.push_back(timeMs([&] { formatJson(parsed); }));
        write.push_back(timeMs([&] { writeJsonFile(QStringLiteral("copy.json"), parsed); }));
        read.push_back(timeMs([&] { read_json(entry.releaseCachePath()); }));
    }

    // The check expects 100 releases and 10 assets for the selected one, which matches
    // githubAnswer(100). On a mismatch the program returns 1 before printing any figures.
    if (page.version_combo_box->count() != 100 || page.version_name_combo_box->count() != 10) {
        std::fprintf(stderr, "refresh did not fill the lists\n");
        return 1;
    }
    const qint64 cacheSize = QFile(entry.releaseCachePath()).size();
    std::printf("answer %.2f MB, cache file %.2f MB, %d runs\n", answer.size() / 1048576.0,
                cacheSize / 1048576.0, runs);
    std::printf("refresh (GET, parse, cache write, both refills)  median %8.2f ms\n",
                median(refresh));
    std::printf("  CPU time of the GUI thread in it               median %8.2f ms\n",
                median(refreshCpu));
    // The gap is reported as a maximum, not a median, because a single long stall is what a user
    // would notice.
    std::printf(
        "  longest gap between two turns of the loop      max    %8.2f ms  (target <= 50)\n",
        *std::max_element(gaps.begin(), gaps.end()));

    {
        // A server that takes the connection and never answers.
        QTcpServer silent;
        // Nothing ever calls nextPendingConnection, so connections still complete through the
        // listen backlog but no reply is ever sent. The refresh can end only by hitting its total
        // limit.
        silent.listen(QHostAddress::LocalHost);
        qputenv("KORVANE_GITHUB_API",
                QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()).toUtf8());
        net::Endpoints::reload();
        net::Limits limits = page.refreshLimits();
        // Shortening the total limit to 10 s bounds the stalled run, whose wall time should come
        // out near 10 s. The shortened limit stays set on the page afterwards.
        limits.total = std::chrono::seconds(10);
        page.setRefreshLimits(limits);
        const Turns stalled = refreshOnce(page);
        std::printf("refresh that stalls, given up after %.1f s: longest gap %.2f ms, "
                    "GUI thread CPU %.2f ms  (target <= 50)\n",
                    stalled.wallMs / 1000, stalled.longestGapMs, stalled.cpuMs);
        // Points the API back at the loopback server once the stalled run is over.
        qputenv("KORVANE_GITHUB_API", server.baseUrl().toUtf8());
        net::Endpoints::reload();
    }
    if (refreshOnly)
        return 0;
    std::printf("  GET on 127.0.0.1 alone                         median %8.2f ms\n",
                median(fetch));
    std::printf("  parse of the answer alone                      median %8.2f ms\n",
                median(parse));
    std::printf("  formatJson of the answer alone                 median %8.2f ms\n",
                median(format));
    std::printf("  cache write alone                              median %8.2f ms\n",
                median(write));
    std::printf("  read_json of the cache alone                   median %8.2f ms\n", median(read));
    LogSink::close();
    return 0;
}

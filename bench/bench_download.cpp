// Download throughput and memory of the four techniques, side by side with `curl -o` and
// `aria2c -x8 -s8` on the same file served on 127.0.0.1, twice: from a server that caps each
// connection (as download hosts and mirrors do) and from an uncapped loopback. The server
// runs each connection on a thread of its own, answers Range requests and hands the file to
// the socket with sendfile(), so eight capped connections really run side by side and the
// uncapped server is not what limits the rate.
// Every download runs in a child process of its own, so its peak memory is its own:
// the child reads VmRSS just before the transfer (idle) and VmHWM after it (peak). The
// child runs the download as the program does, from its event loop, with a 5 ms timer
// beside it: the longest gap between two of its turns is how long the window would have
// been unable to repaint.
// Runs are interleaved (every method once, then again) so that drift on a shared machine
// spreads over all methods alike. Prints medians and ratios to curl.
//
//   bench_download [--size-mib N] [--runs N] [--capped-runs N] [--cap-mbps N] [--dir PATH]
//   (defaults: 256 MiB; 3 uncapped runs; 1 capped run at 4 MB/s per connection, 0 skips it;
//   /dev/shm/korvane-bench when /dev/shm exists)

#include "app/net/download.h"
#include "app/net/http.h"
#include "bench/bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#ifndef __linux__
#error "bench_download serves its file with sendfile(): it builds on Linux only"
#endif
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace korvane;
using korvane::bench::median;
using korvane::bench::statusKib;

namespace {

enum class Tool { Curl, Aria2, Korvane };

struct Method
{
    const char *name;
    Tool tool;
    net::Technique technique;
};

const Method kMethods[] = {
    {"curl -o", Tool::Curl, net::Technique::AsyncChunked},
    {"aria2c -x8 -s8", Tool::Aria2, net::Technique::AsyncChunked},
    {"AsyncChunked", Tool::Korvane, net::Technique::AsyncChunked},
    {"PooledRetrieve", Tool::Korvane, net::Technique::PooledRetrieve},
    {"BlockingRetrieve", Tool::Korvane, net::Technique::BlockingRetrieve},
    {"BlockingStream", Tool::Korvane, net::Technique::BlockingStream},
};

struct Sample
{
    double seconds = 0;
    double cpuSeconds = -1; // user + system of the whole child process
    qint64 idleKib = -1;
    qint64 peakKib = -1;
    double longestGapMs = -1; // between two turns of the event loop that ran the download
    int connections = 0;      // the most the server answered at once
};

// User and system time of every child reaped so far.
double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int runChild(const QStringList &args)
{
    // --child TECHNIQUE URL DIR SIZE
    const auto technique = static_cast<net::Technique>(args.value(0).toInt());
    const QString url = args.value(1);
    const QString dir = args.value(2);
    net::ExpectedFile expected;
    expected.size = args.value(3).toLongLong();
    net::globalInit();

    net::DownloadRequest request;
    request.technique = technique;
    request.url = url;
    request.folder = dir;
    request.fileName = QStringLiteral("big.bin");
    request.expected = expected;
    net::DownloadJob job(request);
    net::TransferResult result;
    QEventLoop loop;
    QObject::connect(&job, &net::DownloadJob::finished, [&](const net::TransferResult &r) {
        result = r;
        loop.quit();
    });
    // What the page does while it shows the progress.
    QTimer progress;
    QObject::connect(&progress, &QTimer::timeout, [&] { job.progress(); });

    const qint64 idle = statusKib("VmRSS");
    QElapsedTimer clock;
    clock.start();
    const bench::LoopGapMeter gaps;
    progress.start(250);
    job.start();
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    const qint64 peak = statusKib("VmHWM");
    if (result.status != net::TransferStatus::Completed) {
        std::fprintf(stderr, "download failed: %s\n", qPrintable(result.error));
        return 1;
    }
    std::printf("%.6f %lld %lld %.3f\n", seconds, static_cast<long long>(idle),
                static_cast<long long>(peak), gaps.longestMs());
    return 0;
}

bool makeSourceFile(const QString &path, qint64 size)
{
    if (QFileInfo(path).size() == size)
        return true;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    auto *words = reinterpret_cast<quint32 *>(block.data());
    for (qint64 written = 0; written < size; written += block.size()) {
        QRandomGenerator::global()->fillRange(words, block.size() / 4);
        file.write(block.constData(), std::min<qint64>(block.size(), size - written));
    }
    return true;
}

// Serves one file to every GET on 127.0.0.1, each connection on a thread of its own, as a
// file server does: "Accept-Ranges: bytes", an ETag, and a Range ("bytes=a-b", "bytes=a-")
// answered with 206 while If-Range names that ETag. The body goes to the socket with
// sendfile(); with a cap, each connection sends at most capBytesPerSecond, as the download
// hosts and mirrors do per connection.
class RangeServer
{
public:
    RangeServer(const QString &path, qint64 capBytesPerSecond)
        : m_path(QFile::encodeName(path)), m_cap(capBytesPerSecond)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listener, 64);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~RangeServer()
    {
        m_stop = true;
        m_thread.join();
        for (std::thread &connection : m_connections)
            connection.join();
        ::close(m_listener);
    }
    quint16 port() const { return m_port; }
    // The most connections that were answering at once.
    int peakConnections() const { return m_peak.load(); }
    void resetPeak() { m_peak = 0; }

private:
    void serve()
    {
        while (!m_stop) {
            pollfd waiting{m_listener, POLLIN, 0};
            if (::poll(&waiting, 1, 200) <= 0)
                continue;
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                continue;
            m_connections.emplace_back([this, client] {
                const int now = ++m_open;
                int peak = m_peak.load();
                while (now > peak && !m_peak.compare_exchange_weak(peak, now)) {
                }
                answer(client);
                --m_open;
                ::close(client);
            });
        }
    }

    static QByteArray headerValue(const QByteArray &request, const QByteArray &lowerName)
    {
        for (const QByteArray &line : request.split('\n')) {
            const int colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == lowerName)
                return line.mid(colon + 1).trimmed();
        }
        return QByteArray();
    }

    void answer(int client)
    {
        QByteArray request;
        char buffer[4096];
        while (!request.contains("\r\n\r\n")) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            request.append(buffer, static_cast<int>(got));
        }
        const int file = ::open(m_path.constData(), O_RDONLY);
        if (file < 0)
            return;
        struct stat info
        {
        };
        ::fstat(file, &info);
        const qint64 size = info.st_size;
        qint64 first = 0;
        qint64 last = size - 1;
        const QByteArray range = headerValue(request, "range");
        const QByteArray ifRange = headerValue(request, "if-range");
        const bool partial = range.startsWith("bytes=") && (ifRange.isEmpty() || ifRange == kTag);
        if (partial) {
            const int dash = range.indexOf('-');
            first = range.mid(6, dash - 6).toLongLong();
            const QByteArray end = range.mid(dash + 1).trimmed();
            if (!end.isEmpty())
                last = std::min(end.toLongLong(), size - 1);
        }
        QByteArray head;
        if (first > last || first >= size) {
            head = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
                   QByteArray::number(size) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            ::send(client, head.constData(), static_cast<size_t>(head.size()), MSG_NOSIGNAL);
            ::close(file);
            return;
        }
        head = partial ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " +
                             QByteArray::number(first) + '-' + QByteArray::number(last) + '/' +
                             QByteArray::number(size) + "\r\n"
                       : QByteArray("HTTP/1.1 200 OK\r\n");
        head += "Content-Type: application/octet-stream\r\nAccept-Ranges: bytes\r\nETag: " + kTag +
                "\r\nContent-Length: " + QByteArray::number(last + 1 - first) +
                "\r\nConnection: close\r\n\r\n";
        if (::send(client, head.constData(), static_cast<size_t>(head.size()),
                   MSG_MORE | MSG_NOSIGNAL) < 0) {
            ::close(file);
            return;
        }
        // Paced in slices of a twentieth of a second; uncapped, in slices that let a stop
        // through.
        const qint64 slice = m_cap > 0 ? std::max<qint64>(m_cap / 20, 1) : qint64(8) << 20;
        const auto started = std::chrono::steady_clock::now();
        off_t offset = first;
        qint64 sent = 0;
        while (offset <= last && !m_stop) {
            const qint64 want = std::min(slice, qint64(last + 1 - offset));
            const ssize_t moved = ::sendfile(client, file, &offset, static_cast<size_t>(want));
            if (moved <= 0)
                break;
            sent += moved;
            if (m_cap > 0) {
                std::this_thread::sleep_until(started +
                                              std::chrono::microseconds(sent * 1000000 / m_cap));
            }
        }
        ::close(file);
    }

    static inline const QByteArray kTag = "\"bench-1\"";
    QByteArray m_path;
    qint64 m_cap = 0;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_open{0};
    std::atomic<int> m_peak{0};
    std::thread m_thread;
    std::vector<std::thread> m_connections; // only the accepting thread adds to it
};

struct Section
{
    QString title;
    std::map<QString, std::vector<Sample>> samples;
};

// One download of url into out/big.bin by method; false when it did not bring the file.
bool measure(const Method &method, const QString &url, const QString &out, qint64 size,
             RangeServer &server, Sample *sample)
{
    const QString target = out + "/big.bin";
    QFile::remove(target);
    QFile::remove(target + ".aria2");
    server.resetPeak();
    const double cpuBefore = childrenCpuSeconds();
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    switch (method.tool) {
    case Tool::Curl:
        child.start(QStringLiteral("curl"), {"-s", "-S", "-o", target, "-w", "%{time_total}", url});
        break;
    case Tool::Aria2:
        child.start(QStringLiteral("aria2c"),
                    {"-x8", "-s8", "-q", "--allow-overwrite=true", "--auto-file-renaming=false",
                     "-d", out, "-o", "big.bin", url});
        break;
    case Tool::Korvane:
        child.start(
            QCoreApplication::applicationFilePath(),
            {"--child", QString::number(int(method.technique)), url, out, QString::number(size)});
        break;
    }
    if (!child.waitForFinished(1800000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", method.name);
        return false;
    }
    const double wall = clock.nsecsElapsed() / 1e9;
    if (QFileInfo(target).size() != size) {
        std::fprintf(stderr, "%s wrote %lld bytes\n", method.name,
                     static_cast<long long>(QFileInfo(target).size()));
        return false;
    }
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    // aria2c reports no time of its own: its whole run, start-up included.
    sample->seconds = method.tool == Tool::Aria2 ? wall : fields.value(0).toDouble();
    sample->cpuSeconds = childrenCpuSeconds() - cpuBefore;
    sample->connections = server.peakConnections();
    if (method.tool == Tool::Korvane) {
        sample->idleKib = fields.value(1).toLongLong();
        sample->peakKib = fields.value(2).toLongLong();
        sample->longestGapMs = fields.value(3).toDouble();
    }
    return true;
}

void printSection(const Section &section, qint64 size)
{
    const auto secondsOf = [&](const char *name) {
        std::vector<double> seconds;
        for (const Sample &s : section.samples.at(QString::fromLatin1(name)))
            seconds.push_back(s.seconds);
        return median(seconds);
    };
    const double curlMedian = secondsOf("curl -o");
    const double ariaMedian = secondsOf("aria2c -x8 -s8");
    const double mb = double(size) / 1e6;
    std::printf("\n%s\n", qPrintable(section.title));
    std::printf("%-17s %9s %7s %8s %8s %5s %7s %9s %9s %10s %7s\n", "method", "median s", "MB/s",
                "vs curl", "vs aria", "conn", "CPU s", "idle MiB", "peak MiB", "peak-idle",
                "gap ms");
    for (const Method &method : kMethods) {
        const std::vector<Sample> &list = section.samples.at(QString::fromLatin1(method.name));
        std::vector<double> cpu, idle, peak, delta, gap;
        int connections = 0;
        for (const Sample &s : list) {
            gap.push_back(s.longestGapMs);
            cpu.push_back(s.cpuSeconds);
            idle.push_back(s.idleKib / 1024.0);
            peak.push_back(s.peakKib / 1024.0);
            delta.push_back((s.peakKib - s.idleKib) / 1024.0);
            connections = std::max(connections, s.connections);
        }
        const double m = secondsOf(method.name);
        std::printf("%-17s %9.3f %7.1f %8.2f %8.2f %5d %7.2f", method.name, m, mb / m,
                    curlMedian / m, ariaMedian / m, connections, median(cpu));
        if (method.tool != Tool::Korvane)
            std::printf(" %9s %9s %10s %7s\n", "-", "-", "-", "-");
        else
            std::printf(" %9.1f %9.1f %10.1f %7.1f\n", median(idle), median(peak),
                        *std::max_element(delta.begin(), delta.end()),
                        *std::max_element(gap.begin(), gap.end()));
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--child"))
        return runChild(args.mid(1));
    // A client that goes mid-body must not end the server.
    std::signal(SIGPIPE, SIG_IGN);

    qint64 sizeMib = 256;
    int runs = 3;
    int cappedRuns = 1;
    double capMbps = 4;
    QString dir = QDir(QStringLiteral("/dev/shm")).exists()
                      ? QStringLiteral("/dev/shm/korvane-bench")
                      : QDir::tempPath() + "/korvane-bench";
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--size-mib"))
            sizeMib = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--capped-runs"))
            cappedRuns = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--cap-mbps"))
            capMbps = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--dir"))
            dir = args[i + 1];
    }
    for (const char *tool : {"curl", "aria2c"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            std::fprintf(stderr, "%s is missing (bench/run installs it)\n", tool);
            return 1;
        }
    }
    const qint64 size = sizeMib << 20;
    QDir().mkpath(dir + "/out");
    const QString source = dir + "/source.bin";
    if (!makeSourceFile(source, size)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(source));
        return 1;
    }
    const QString out = dir + "/out";
    std::printf("File: %lld MiB on 127.0.0.1 (from %s)\n", static_cast<long long>(sizeMib),
                qPrintable(source));
    std::fflush(stdout);

    struct Plan
    {
        qint64 cap;
        int runs;
        QString title;
    };
    std::vector<Plan> plans;
    if (cappedRuns > 0 && capMbps > 0) {
        plans.push_back({qint64(capMbps * 1e6), cappedRuns,
                         QStringLiteral("Capped: %1 MB/s per connection, %2 run(s)")
                             .arg(capMbps)
                             .arg(cappedRuns)});
    }
    if (runs > 0)
        plans.push_back({0, runs, QStringLiteral("Uncapped loopback, %1 run(s)").arg(runs)});

    std::vector<Section> sections;
    for (const Plan &plan : plans) {
        RangeServer server(source, plan.cap);
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
        const QString url = base + "/big.bin";
        // The children take plain http from here as the program takes it from a web host
        // that the environment overrides.
        qputenv("KORVANE_GITHUB_WEB", base.toUtf8());
        Section section;
        section.title = plan.title;
        for (int run = 0; run < plan.runs; ++run) {
            for (const Method &method : kMethods) {
                Sample sample;
                if (!measure(method, url, out, size, server, &sample))
                    return 1;
                section.samples[QString::fromLatin1(method.name)].push_back(sample);
                std::fprintf(stderr, "  %s: %.2f s\n", method.name, sample.seconds);
            }
        }
        QFile::remove(out + "/big.bin");
        printSection(section, size);
        sections.push_back(std::move(section));
    }
    std::printf("\nvs curl, vs aria: their median time / the method's (1.00 = as fast).\n"
                "conn: the most connections the server answered at once, largest of the runs.\n"
                "CPU s: median user+system time of the whole download process (start included).\n"
                "peak-idle: the largest VmHWM - VmRSS of the runs (target: at most 32 MiB).\n"
                "gap ms: the longest time between two turns of the event loop that ran the\n"
                "download (a 5 ms timer), largest of the runs (target: at most 50).\n");
    return 0;
}

// Download throughput and memory of the four techniques, side by side with `curl -o` on
// the same file served on 127.0.0.1. On Linux a minimal server hands the file to the
// socket with sendfile(), so the server is not what limits the rate; elsewhere the
// tests' fake GitHub server streams it.
// Every download runs in a child process of its own, so its peak memory is its own:
// the child reads VmRSS just before the transfer (idle) and VmHWM after it (peak). The
// child runs the download as the program does, from its event loop, with a 5 ms timer
// beside it: the longest gap between two of its turns is how long the window would have
// been unable to repaint.
// Runs are interleaved (curl, then each technique, five times over) so that drift on a
// shared machine spreads over all methods alike. Prints medians and ratios to curl.
//
//   bench_download [--size-mib N] [--runs N] [--dir PATH]
//   (defaults: 1024 MiB, 5 runs, /dev/shm/korvane-bench when /dev/shm exists)

#include "app/net/download.h"
#include "app/net/endpoints.h"
#include "app/net/http.h"
#include "bench/bench_support.h"
#include "tests/support/fake_github_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#ifdef __linux__
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace korvane;
using korvane::bench::median;
using korvane::bench::statusKib;

namespace {

struct Method
{
    const char *name;
    bool isCurl;
    net::Technique technique;
};

const Method kMethods[] = {
    {"curl -o", true, net::Technique::AsyncChunked},
    {"AsyncChunked", false, net::Technique::AsyncChunked},
    {"PooledRetrieve", false, net::Technique::PooledRetrieve},
    {"BlockingRetrieve", false, net::Technique::BlockingRetrieve},
    {"BlockingStream", false, net::Technique::BlockingStream},
};

struct Sample
{
    double seconds = 0;
    double cpuSeconds = -1; // user + system of the whole child process
    qint64 idleKib = -1;
    qint64 peakKib = -1;
    double longestGapMs = -1; // between two turns of the event loop that ran the download
};

// User and system time of every child reaped so far.
double childrenCpuSeconds()
{
#ifdef __linux__
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
#else
    return -1;
#endif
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

#ifdef __linux__
// Serves one file to every GET on 127.0.0.1, one connection at a time, with sendfile().
class SendfileServer
{
public:
    explicit SendfileServer(const QString &path) : m_path(QFile::encodeName(path))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listener, 8);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~SendfileServer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }
    quint16 port() const { return m_port; }

private:
    void serve()
    {
        while (!m_stop) {
            pollfd waiting{m_listener, POLLIN, 0};
            if (::poll(&waiting, 1, 200) <= 0)
                continue;
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client >= 0) {
                answer(client);
                ::close(client);
            }
        }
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
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                "Content-Length: " +
                                QByteArray::number(static_cast<qint64>(info.st_size)) +
                                "\r\nConnection: close\r\n\r\n";
        if (::send(client, head.constData(), static_cast<size_t>(head.size()), MSG_MORE) < 0) {
            ::close(file);
            return;
        }
        off_t offset = 0;
        while (offset < info.st_size) {
            if (::sendfile(client, file, &offset, static_cast<size_t>(info.st_size - offset)) <= 0)
                break;
        }
        ::close(file);
    }

    QByteArray m_path;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
#endif

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--child"))
        return runChild(args.mid(1));

    qint64 sizeMib = 1024;
    int runs = 5;
    QString dir = QDir(QStringLiteral("/dev/shm")).exists()
                      ? QStringLiteral("/dev/shm/korvane-bench")
                      : QDir::tempPath() + "/korvane-bench";
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--size-mib"))
            sizeMib = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--dir"))
            dir = args[i + 1];
    }
    const qint64 size = sizeMib << 20;
    QDir().mkpath(dir + "/out");
    const QString source = dir + "/source.bin";
    if (!makeSourceFile(source, size)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(source));
        return 1;
    }

    test::FakeGitHubServer server;
    server.pointEndpointsHere(); // plain http on loopback; the children inherit it
    server.route("/big.bin", test::FakeResponse::file(source));
    QString url = server.baseUrl() + "/big.bin";
    const char *serverName = "fake GitHub server";
#ifdef __linux__
    SendfileServer fast(source);
    url = QStringLiteral("http://127.0.0.1:%1/big.bin").arg(fast.port());
    serverName = "sendfile server";
#endif
    const QString out = dir + "/out";
    const QString target = out + "/big.bin";

    std::printf("File: %lld MiB on 127.0.0.1 (%s, from %s), %d runs\n",
                static_cast<long long>(sizeMib), serverName, qPrintable(source), runs);
    std::fflush(stdout);

    std::map<QString, std::vector<Sample>> samples;
    for (int run = 0; run < runs; ++run) {
        for (const Method &method : kMethods) {
            QFile::remove(target);
            const double cpuBefore = childrenCpuSeconds();
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            if (method.isCurl) {
                child.start(QStringLiteral("curl"),
                            {"-s", "-S", "-o", target, "-w", "%{time_total}", url});
            } else {
                child.start(app.applicationFilePath(),
                            {"--child", QString::number(int(method.technique)), url, out,
                             QString::number(size)});
            }
            if (!child.waitForFinished(600000) || child.exitCode() != 0) {
                std::fprintf(stderr, "%s failed\n", method.name);
                return 1;
            }
            if (QFileInfo(target).size() != size) {
                std::fprintf(stderr, "%s wrote %lld bytes\n", method.name,
                             static_cast<long long>(QFileInfo(target).size()));
                return 1;
            }
            const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
            Sample sample;
            sample.seconds = fields.value(0).toDouble();
            sample.cpuSeconds = childrenCpuSeconds() - cpuBefore;
            if (!method.isCurl) {
                sample.idleKib = fields.value(1).toLongLong();
                sample.peakKib = fields.value(2).toLongLong();
                sample.longestGapMs = fields.value(3).toDouble();
            }
            samples[QString::fromLatin1(method.name)].push_back(sample);
        }
    }
    QFile::remove(target);

    std::vector<double> curlSeconds;
    for (const Sample &s : samples[QStringLiteral("curl -o")])
        curlSeconds.push_back(s.seconds);
    const double curlMedian = median(curlSeconds);
    const double mb = double(size) / 1e6;

    std::printf("\n%-17s %9s %7s %8s %7s %9s %9s %10s %8s\n", "method", "median s", "MB/s",
                "vs curl", "CPU s", "idle MiB", "peak MiB", "peak-idle", "gap ms");
    for (const Method &method : kMethods) {
        const std::vector<Sample> &list = samples[QString::fromLatin1(method.name)];
        std::vector<double> seconds, cpu, idle, peak, delta, gap;
        for (const Sample &s : list) {
            gap.push_back(s.longestGapMs);
            seconds.push_back(s.seconds);
            cpu.push_back(s.cpuSeconds);
            idle.push_back(s.idleKib / 1024.0);
            peak.push_back(s.peakKib / 1024.0);
            delta.push_back((s.peakKib - s.idleKib) / 1024.0);
        }
        const double m = median(seconds);
        std::printf("%-17s %9.3f %7.0f %8.2f %7.2f", method.name, m, mb / m, curlMedian / m,
                    median(cpu));
        if (method.isCurl)
            std::printf(" %9s %9s %10s %8s\n", "-", "-", "-", "-");
        else
            std::printf(" %9.1f %9.1f %10.1f %8.1f\n", median(idle), median(peak),
                        *std::max_element(delta.begin(), delta.end()),
                        *std::max_element(gap.begin(), gap.end()));
    }
    std::printf("\nvs curl: curl's median time / the method's (1.00 = as fast as curl).\n"
                "CPU s: median user+system time of the whole download process (start included).\n"
                "peak-idle: the largest VmHWM - VmRSS of the runs (target: at most 32 MiB).\n"
                "gap ms: the longest time between two turns of the event loop that ran the\n"
                "download (a 5 ms timer), largest of the runs (target: at most 50).\n");
    if (mb / curlMedian < 1000) {
        std::vector<double> curlCpu;
        for (const Sample &sample : samples[QStringLiteral("curl -o")])
            curlCpu.push_back(sample.cpuSeconds);
        const double busy = median(curlCpu) / curlMedian;
        std::printf("Note: curl got less than 1 GB/s. It kept a CPU busy %.0f%% of its time: %s\n",
                    busy * 100,
                    busy > 0.8 ? "the receiving CPU, not the server, sets the pace."
                               : "the server or the loopback may be the bottleneck.");
    }
    return 0;
}

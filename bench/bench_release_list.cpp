// Memory of taking in a release list at the size limit: a 16 MiB answer parsed (after the
// pass that checks the limits), formatted for the cache and written, as a refresh does on
// its worker. Each body runs in a child process of its own, which reports its peak
// resident memory (VmHWM) above what it held before (VmRSS). Linux only.
//
//   bench_release_list

#include "app/common/json.h"
#include "app/common/release_cache.h"
#include "bench/bench_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace korvane;
using korvane::bench::median;
using korvane::bench::statusKib;

namespace {

// Releases shaped like GitHub's, with long notes, up to just under the limit.
QByteArray realList()
{
    const QByteArray notes =
        QByteArray("- 修复了课表在夜间模式下显示不全的问题, 新增提醒音效\\r\\n").repeated(400);
    QByteArray list = "[";
    for (int r = 0; r < 1000; ++r) {
        QByteArray release = R"({"url":"https://api.github.com/repos/o/r/releases/)" +
                             QByteArray::number(r) + R"(","tag_name":"1.)" + QByteArray::number(r) +
                             R"(.0","name":"Release","draft":false,"assets":[)";
        for (int a = 0; a < 10; ++a) {
            release +=
                R"({"name":"app_part)" + QByteArray::number(a) +
                R"(.zip","size":87421355,"digest":"sha256:3f9a0c1b2d4e5f60718293a4b5c6d7e8f9012345678901234567890abcdef00","browser_download_url":"https://github.com/o/r/releases/download/1.0/app.zip"},)";
        }
        release.chop(1);
        release += R"(],"body":")" + notes + R"("},)";
        if (list.size() + release.size() + 1 > ReleaseListLimits::maxAnswerBytes)
            break;
        list += release;
    }
    list.chop(1);
    return list + ']';
}

// Millions of empty releases: the answer a hostile server sends.
QByteArray hostileList()
{
    QByteArray list = "[";
    while (list.size() < ReleaseListLimits::maxAnswerBytes - 3)
        list += "{},";
    list.chop(1);
    return list + ']';
}

int child(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray body = file.readAll();
    file.close();
    const qint64 before = statusKib("VmRSS");
    QElapsedTimer clock;
    clock.start();
    QString error;
    const Json list = parseReleaseList(body, &error);
    QString written = QStringLiteral("refused: ") + error;
    if (!list.is_discarded()) {
        written = writeJsonFile(path + ".cache", list);
        written = written.isEmpty() ? QStringLiteral("%1 releases").arg(list.size()) : written;
    }
    std::printf("%lld %lld %.1f %s\n", static_cast<long long>(before),
                static_cast<long long>(statusKib("VmHWM")), clock.nsecsElapsed() / 1e6,
                qPrintable(written));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().value(1) == QLatin1String("--child"))
        return child(app.arguments().value(2));

    QTemporaryDir dir;
    const struct
    {
        const char *name;
        QByteArray body;
    } bodies[] = {{"1 000 GitHub-shaped releases", realList()},
                  {"empty releases to the limit", hostileList()}};
    std::printf("%-30s %8s %10s %10s  %s\n", "answer", "MiB", "peak MiB", "ms", "outcome");
    for (const auto &body : bodies) {
        const QString path = dir.filePath(QStringLiteral("answer.json"));
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(body.body);
        file.close();
        QProcess run;
        run.start(app.applicationFilePath(), {QStringLiteral("--child"), path});
        run.waitForFinished(600000);
        const QList<QByteArray> fields = run.readAllStandardOutput().trimmed().split(' ');
        const double peak = (fields.value(1).toLongLong() - fields.value(0).toLongLong()) / 1024.0;
        std::printf("%-30s %8.1f %10.1f %10s  %s\n", body.name, body.body.size() / 1048576.0, peak,
                    fields.value(2).constData(), fields.mid(3).join(' ').constData());
    }
    std::printf("\npeak MiB: VmHWM above the VmRSS before the parse (target: under 200).\n");
    return 0;
}

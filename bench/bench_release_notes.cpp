// Cost of opening a release-notes window: the click handler (read the stored tag and the
// cache, build the document, show the window) and the longest turn of the event loop in
// the second after it (layout and first paint). Prints the median of the runs per body.
//
//   bench_release_notes [runs] [body ...]
//
// runs defaults to 3. Bodies: stars2500 ("*a" x 2 500) and notes125k (125 000 characters
// of ordinary release notes) by default; also stars5000, nested62k (62 000 nested list
// markers), list10k (a list of 10 000 items), word125k (one word of 125 000 characters),
// tables1k (1 000 small tables), notes20m (20 million characters of release notes) and
// prose20m (the same without tables). QT_QPA_PLATFORM=offscreen is set if unset.

#include "app/common/catalogue.h"
#include "app/common/json.h"
#include "app/common/log_sink.h"
#include "app/common/settings_store.h"
#include "app/view/changelog_viewer.h"
#include "app/view/software_page.h"
#include "bench/bench_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace korvane;
using korvane::bench::median;
using korvane::bench::statusKib;

namespace {

// Release notes as GitHub projects write them: headings, lists of changes with links to
// pull requests and people, emphasis, code, a table and a code block; Chinese and English.
std::string ordinaryNotes(int size, bool tables = true)
{
    QString text;
    for (int section = 0; text.size() <= size; ++section) {
        const QString v = QStringLiteral("1.%1.0").arg(section);
        text += QStringLiteral("## v%1 更新内容\r\n\r\n### 新功能\r\n\r\n").arg(v);
        for (int i = 0; i < 6; ++i)
            text += QStringLiteral(
                        "- 新增课表导入功能, 支持 **Excel** 与 `CSV` 文件, 并可在 *夜间模式* "
                        "下使用 by @teacher-%1 in "
                        "[#%2](https://github.com/ClassIsland/ClassIsland/pull/%2)\r\n")
                        .arg(i)
                        .arg(1200 + section * 10 + i);
        text += QStringLiteral("\r\n### Fixes\r\n\r\n");
        for (int i = 0; i < 4; ++i)
            text += QStringLiteral("- Fixed the timetable not refreshing after the system wakes "
                                   "from sleep (https://github.com/ClassIsland/ClassIsland/issues/"
                                   "%1)\r\n")
                        .arg(900 + i);
        if (tables)
            text += QStringLiteral("\r\n| 组件 | 状态 |\r\n|---|---|\r\n| 插件市场 | 兼容 |\r\n"
                                   "| 自动更新 | 暂停 |\r\n\r\n");
        text += QStringLiteral("```powershell\r\nwinget install ClassIsland --version %1\r\n"
                               "```\r\n\r\n")
                    .arg(v);
        text += QStringLiteral("**Full Changelog**: "
                               "https://github.com/ClassIsland/ClassIsland/compare/v%1...v1.%2.0"
                               "\r\n\r\n")
                    .arg(v)
                    .arg(section + 1);
    }
    // Cut at the end of a line, within size characters.
    text.truncate(text.lastIndexOf(QLatin1String("\r\n"), size - 2) + 2);
    return text.toStdString();
}

std::string repeated(const std::string &piece, size_t times)
{
    std::string text;
    text.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

struct Body
{
    const char *name;
    std::function<std::string()> make;
};

const std::vector<Body> &bodies()
{
    static const std::vector<Body> all = {
        {"stars2500", [] { return repeated("*a", 2500); }},
        {"notes125k", [] { return ordinaryNotes(125000); }},
        {"stars5000", [] { return repeated("*a", 5000); }},
        {"nested62k", [] { return repeated("- ", 62000) + "x"; }},
        {"list10k", [] { return repeated("- 修复了一个问题\r\n", 10000); }},
        {"word125k", [] { return std::string(125000, 'w'); }},
        {"tables1k",
         [] { return repeated("说明\r\n\r\n| a | b |\r\n|---|---|\r\n| 1 | 2 |\r\n\r\n", 1000); }},
        {"notes20m", [] { return ordinaryNotes(20 * 1000 * 1000); }},
        {"prose20m", [] { return ordinaryNotes(20 * 1000 * 1000, false); }},
    };
    return all;
}

QWidget *openViewer()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("ChangelogViewer"))
            return widget;
    }
    return nullptr;
}

struct Opening
{
    double handlerMs = 0;
    double longestTurnMs = 0;
    int characters = 0;
};

// One click: the handler's time, then the longest gap between two turns of the event loop
// during the next second, which is what the window's user waits for at worst.
Opening openOnce(SoftwarePage &page)
{
    Opening result;
    QElapsedTimer timer;
    timer.start();
    show_readme_dialog(&page, page.controls().readme_button,
                       page.entry().software_name_download_second);
    result.handlerMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;

    {
        const bench::LoopGapMeter gaps(0);
        while (gaps.elapsedMs() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        result.longestTurnMs = gaps.longestMs();
    }

    QWidget *viewer = openViewer();
    if (viewer) {
        if (auto *browser = viewer->findChild<CustomTextBrowser *>())
            result.characters = browser->document()->characterCount();
        delete viewer;
    }
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int first = 1;
    int runs = 3;
    if (argc > 1 && atoi(argv[1]) > 0) {
        runs = atoi(argv[1]);
        first = 2;
    }
    std::vector<const Body *> chosen;
    for (int i = first; i < argc; ++i) {
        for (const Body &body : bodies()) {
            if (QByteArray(argv[i]) == body.name)
                chosen.push_back(&body);
        }
    }
    if (chosen.empty())
        chosen = {&bodies()[0], &bodies()[1]};

    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    LogSink::open(logFolder());
    QDir().mkpath(releasesFolder());
    const SoftwareEntry &entry = catalogue().front();
    modify_setting(settingsPath(), entry.software_name_download_second,
                   QStringLiteral("download_version"), "v1.0");
    SoftwarePage page(entry, nullptr);

    std::printf("%d runs; times are medians in ms\n", runs);
    std::printf("%-10s %11s %10s %14s %12s\n", "body", "characters", "handler", "longest turn",
                "shown chars");
    for (const Body *body : chosen) {
        Json release = Json::object();
        release["tag_name"] = "v1.0";
        release["body"] = body->make();
        const int size =
            QString::fromStdString(release["body"].get_ref<const std::string &>()).size();
        writeJsonFile(entry.releaseCachePath(), Json::array({release}));
        std::vector<double> handler, turn;
        int shown = 0;
        for (int i = 0; i < runs; ++i) {
            const Opening o = openOnce(page);
            handler.push_back(o.handlerMs);
            turn.push_back(o.longestTurnMs);
            shown = o.characters;
        }
        std::printf("%-10s %11d %10.1f %14.1f %12d\n", body->name, size, median(handler),
                    median(turn), shown);
        std::fflush(stdout);
    }
    LogSink::close();
    return 0;
}

// Renders the README screenshots offscreen in light and dark: the Home page, a software
// page with a teaching tip, the Settings page with an info bar, and a release-notes
// window. Usage: QT_QPA_PLATFORM=offscreen screenshots <out-dir> [scale]
#include "app/common/catalogue.h"
#include "app/common/config.h"
#include "app/common/json.h"
#include "app/common/startup.h"
#include "app/view/changelog_viewer.h"
#include "app/view/home_widget.h"
#include "app/view/main_window.h"
#include "app/view/setting_widget.h"
#include "app/view/software_page.h"
#include "kit/buttons.h"
#include "kit/combo_box.h"
#include <QScrollArea>
#include "kit/teaching_tip.h"
#include "kit/theme.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>

using namespace korvane;

namespace {

void copyResources(const QString &to)
{
    const QString source = QStringLiteral(KORVANE_SOURCE_DIR "/app/resource");
    QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString target = to + "/app/resource/" + QDir(source).relativeFilePath(from);
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(from, target);
    }
}

void writeSampleCache()
{
    Json releases = Json::array();
    const char *notes =
        "## 新功能\r\n\r\n- 课表支持**单双周**自动切换\r\n- 新增上课前一分钟提醒\r\n\r\n"
        "## 修复\r\n\r\n- 修复多显示器下窗口位置错误\r\n\r\n"
        "完整说明见 [发行页](https://github.com/ClassIsland/ClassIsland/releases)。";
    for (const char *tag : {"1.6.0.3", "1.6.0.2", "1.5.4.0"}) {
        Json assets = Json::array();
        for (const char *name : {"ClassIsland_app_windows_x64_full.zip", "ClassIsland_setup.exe"})
            assets.push_back(Json{{"name", name}, {"size", 1024}});
        releases.push_back(Json{{"tag_name", tag}, {"name", tag}, {"assets", assets},
                                {"body", notes}});
    }
    QDir().mkpath("app/resource/releases");
    writeJsonFile("app/resource/releases/ClassIsland_releases.json", releases);
}

// The window with its top-level overlays (tips, tooltips) painted in place.
QImage grabWithOverlays(QWidget *window)
{
    QImage image = window->grab().toImage();
    QPainter painter(&image);
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top == window || !top->isVisible() || !qobject_cast<fluent::TeachingTip *>(top))
            continue;
        const QPoint at = top->geometry().topLeft() - window->geometry().topLeft();
        painter.drawPixmap(at, top->grab());
    }
    return image;
}

void settle(int ms = 400)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        fprintf(stderr, "usage: screenshots <out-dir> [scale]\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString scale = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("1");
    QDir().mkpath(out);
    QTemporaryDir dir;
    copyResources(dir.path());
    QDir::setCurrent(dir.path());
    writeSampleCache();

    configure();
    createWorkingFolders();
    openLog();
    recordGlobalFacts();
    preparePages();
    qputenv("QT_SCALE_FACTOR", scale.toLatin1());
    QApplication app(argc, argv);
    const QString suffix = scale == QLatin1String("1") ? QString() : "@" + scale + "x";

    Window::setStartupPause(0);
    Window window;
    settle();

    for (fluent::Theme theme : {fluent::Theme::Light, fluent::Theme::Dark}) {
        fluent::setTheme(theme);
        const QString name = theme == fluent::Theme::Light ? "light" : "dark";
        settle();

        window.switchTo(window.homeInterface);
        settle();
        grabWithOverlays(&window).save(out + "/home-" + name + suffix + ".png");

        window.switchTo(window.ClassIsland_software);
        settle();
        if (qEnvironmentVariableIsSet("KORVANE_DEBUG_LAYOUT")) {
            auto *page = window.ClassIsland_software;
            for (QWidget *w : {static_cast<QWidget *>(page->source_combo_box),
                               static_cast<QWidget *>(page->version_combo_box),
                               static_cast<QWidget *>(page->version_name_combo_box),
                               static_cast<QWidget *>(page->download_combo_box),
                               static_cast<QWidget *>(page->download_manner_combo_box)})
                qInfo() << w->width() << w->minimumSizeHint() << w->sizeHint() << w->minimumSize();
            qInfo() << page->inner_frame->size() << page->inner_frame->minimumSizeHint()
                    << page->scroll_area->viewport()->size();
        }
        window.ClassIsland_software->showTeachingTip_refresh_latest_version();
        settle();
        grabWithOverlays(&window).save(out + "/software-page-" + name + suffix + ".png");
        for (auto *tip : window.ClassIsland_software->findChildren<fluent::TeachingTip *>())
            tip->close();

        window.switchTo(window.settingInterface);
        settle();
        window.settingInterface->update_manner_changed_off();
        settle(600);
        grabWithOverlays(&window).save(out + "/settings-" + name + suffix + ".png");

        show_readme_dialog(window.ClassIsland_software, window.ClassIsland_software->readme_button,
                           QStringLiteral("ClassIsland"));
        settle();
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top != &window && top->isVisible() && top->windowTitle().contains("更新日志")) {
                top->grab().save(out + "/release-notes-" + name + suffix + ".png");
                top->close();
            }
        }
        settle();
    }
    return 0;
}

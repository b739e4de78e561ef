// Renders the README screenshots offscreen in light and dark: the Home page, a software
// page with a teaching tip, the Settings page with an info bar, and a release-notes
// window. Usage: QT_QPA_PLATFORM=offscreen screenshots <out-dir> [scale]
#include "app/common/catalogue.h"
#include "app/common/config.h"
#include "app/common/json.h"
#include "app/common/startup.h"
#include "app/net/endpoints.h"
#include "app/view/changelog_viewer.h"
#include "app/view/home_widget.h"
#include "app/view/main_window.h"
#include "app/view/setting_widget.h"
#include "app/view/software_page.h"
#include "kit/buttons.h"
#include "kit/combo_box.h"
#include "kit/teaching_tip.h"
#include "kit/theme.h"
#include <QScrollArea>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

using namespace korvane;

namespace {

// 186 shifted left by 20 is 186 × 1,048,576 = 195,035,136 bytes. It serves as both the listed
// asset size and the served Content-Length.
constexpr qint64 kAssetSize = qint64(186) << 20;

// Copies every file under the source tree's app/resource into `to`, keeping relative paths and
// creating folders as needed.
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

// Builds a release list of three tags, each with the same two assets and the same notes. It writes
// the list under the current directory, so it must run after the directory change in main.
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
            assets.push_back(Json{{"name", name}, {"size", kAssetSize}});
        releases.push_back(
            Json{{"tag_name", tag}, {"name", tag}, {"assets", assets}, {"body", notes}});
    }
    QDir().mkpath("app/resource/releases");
    writeJsonFile("app/resource/releases/ClassIsland_releases.json", releases);
}

// The window with its top-level overlays (tips, tooltips) painted in place.
QImage grabWithOverlays(QWidget *window)
{
    // grab() paints only the window itself, so each visible teaching tip is drawn over it at its
    // offset from the window; other top-level widgets are skipped.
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

// Stands in for GitHub on 127.0.0.1: downloads trickle in for as long as the screenshots
// take, and the API says the hourly allowance is spent, so a page can be shown mid-download
// and with a failed refresh.
class SlowGitHub : public QTcpServer
{
public:
    SlowGitHub()
    {
        // Listens on any free local port; base() is built from the port chosen.
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [socket] { answer(socket); });
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

private:
    static void answer(QTcpSocket *socket)
    {
        const QByteArray request = socket->readAll();
        if (request.startsWith("GET /repos/")) {
            // The reset time is now rounded down to the minute, plus 41 minutes. For example, 1000
            // s becomes 960 + 2460 = 3420.
            const QByteArray reset =
                QByteArray::number(QDateTime::currentSecsSinceEpoch() / 60 * 60 + 41 * 60);
            // A moment late, so the busy refresh button can be seen.
            QTimer::singleShot(1500, socket, [socket, reset] {
                socket->write("HTTP/1.1 403 Forbidden\r\nContent-Type: application/json\r\n"
                              "X-RateLimit-Remaining: 0\r\nX-RateLimit-Reset: " +
                              reset + "\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
                socket->disconnectFromHost();
            });
            return;
        }
        // A download gets headers declaring kAssetSize, then 1.5 MiB every 100 ms. The full size
        // would take about 124 ticks, roughly 12 s, so it is still running when shot. The timer is
        // parented to the socket and ends with it.
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(kAssetSize) +
                      "\r\nETag: \"sample\"\r\nConnection: close\r\n\r\n");
        auto *drip = new QTimer(socket);
        connect(drip, &QTimer::timeout, socket,
                [socket] { socket->write(QByteArray(1536 * 1024, 'k')); });
        drip->start(100);
    }
};

// Spins the event loop for `ms`, letting animations, timers and network replies progress before a
// grab.
void settle(int ms = 400)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    // Returns exit code 2 with a usage message when no output folder is given.
    if (argc < 2) {
        fprintf(stderr, "usage: screenshots <out-dir> [scale]\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString scale = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("1");
    QDir().mkpath(out);
    QTemporaryDir dir;
    copyResources(dir.path());
    // The cache and prepareFiles() use relative paths, so they must come after the directory
    // change.
    QDir::setCurrent(dir.path());
    writeSampleCache();

    prepareFiles();
    // QT_SCALE_FACTOR is read when QApplication is constructed, so it is set before that.
    qputenv("QT_SCALE_FACTOR", scale.toLatin1());
    QApplication app(argc, argv);
    SlowGitHub github;
    // Set once the server has a port; Endpoints::reload() follows so these bases are picked up.
    qputenv("KORVANE_GITHUB_API", github.base().toUtf8());
    qputenv("KORVANE_GITHUB_WEB", github.base().toUtf8());
    net::Endpoints::reload();
    // A scale of "2" gives the suffix "@2x"; the default scale of 1 adds none.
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
        // Emits a successful-refresh notice so the software page shows its tip for the shot.
        emit window.ClassIsland_software->actions()->notice(Notice::RefreshSucceeded, QString());
        settle();
        grabWithOverlays(&window).save(out + "/software-page-" + name + suffix + ".png");
        for (auto *tip : window.ClassIsland_software->findChildren<fluent::TeachingTip *>())
            tip->close();
        settle();

        // Part-way through a download, then a refresh that GitHub refuses.
        SoftwarePage *page = window.ClassIsland_software;
        // Clears the previous theme pass's partial download so this one starts from zero.
        QDir("Downloads").removeRecursively();
        page->controls().download_button->click();
        // After 2600 ms, about 26 ticks of 1.5 MiB have arrived, roughly 39 MiB of 186 MiB.
        settle(2600);
        for (auto *tip : page->findChildren<fluent::TeachingTip *>())
            tip->hide();
        grabWithOverlays(&window).save(out + "/downloading-" + name + suffix + ".png");
        page->controls().cancel_download_button->click();
        settle(1500);
        for (auto *tip : page->findChildren<fluent::TeachingTip *>())
            tip->close();
        page->controls().refresh_button->click();
        // Grabbed at 700 ms, while the server still holds the 1500 ms delayed reply, so the
        // refresh looks busy. The next grab, 1600 ms later, shows the refused refresh.
        settle(700);
        grabWithOverlays(&window).save(out + "/refreshing-" + name + suffix + ".png");
        settle(1600);
        grabWithOverlays(&window).save(out + "/refresh-failed-" + name + suffix + ".png");
        for (auto *tip : page->findChildren<fluent::TeachingTip *>())
            tip->close();

        window.switchTo(window.settingInterface);
        settle();
        window.settingInterface->update_manner_changed_off();
        settle(600);
        grabWithOverlays(&window).save(out + "/settings-" + name + suffix + ".png");

        show_readme_dialog(window.ClassIsland_software,
                           window.ClassIsland_software->controls().readme_button,
                           QStringLiteral("ClassIsland"));
        settle();
        // The release-notes window is a separate top-level widget, found by its title text and
        // grabbed alone.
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

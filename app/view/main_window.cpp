#include "app/view/main_window.h"

#include "app/common/catalogue.h"
#include "app/common/logging.h"
#include "app/common/working_folder.h"
#include "app/view/home_widget.h"
#include "app/view/setting_widget.h"
#include "app/view/software_page.h"
#include "kit/icons.h"
#include "kit/info_bar.h"
#include "kit/screen_fit.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>

Q_LOGGING_CATEGORY(lcWindow, "app.view.Window")

namespace korvane {
namespace {

int startupPause = 1000;

const QSize defaultSize(1200, 800);
const QSize defaultMinimum(600, 400);

} // namespace

void Window::setStartupPause(int milliseconds)
{
    startupPause = milliseconds;
}

Window::Window(QWidget *parent) : fluent::NavigationWindow(parent)
{
    setWindowTitle(QStringLiteral("Korvane"));
    setWindowIcon(QIcon(programIconPath()));
    place();

    splashScreen = new fluent::SplashScreen(windowIcon(), this);
    splashScreen->setIconSize(QSize(256, 256));
    show();

    createSubInterface();
    // The pause runs a local event loop, in which the window can be closed.
    m_closedDuringStartup = !isVisible();
    splashScreen->finish();
    if (currentWorkingFolder().programFolderReadOnly)
        showReadOnlyNotice();
}

// Over the pages, as the pages' own bars are, whichever page is shown.
void Window::showReadOnlyNotice()
{
    fluent::InfoBar::error(readOnlyNoticeTitle(), readOnlyNoticeContent(currentWorkingFolder()),
                           Qt::Horizontal, true, 20000, fluent::InfoBarPosition::Top,
                           stackedWidget());
}

void Window::bringToFront()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void answerLaterStart(const QStringList &arguments)
{
    KLOG_INFO(lcWindow, QStringLiteral("Korvane 再次启动 (参数: %1), 已切换到正在运行的窗口")
                            .arg(arguments.isEmpty() ? QStringLiteral("无")
                                                     : arguments.join(QLatin1Char(' '))));
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<Window *>(widget))
            window->bringToFront();
    }
}

void runMainWindow()
{
    Window window;
    // Closed during the start-up pause: the user has left. Showing it again would undo
    // that, and the event loop would then wait for a close that already happened.
    if (window.closedDuringStartup())
        return;
    window.show();
    QApplication::exec();
}

void Window::createSubInterface()
{
    QEventLoop loop;
    QTimer::singleShot(startupPause, &loop, &QEventLoop::quit);
    loop.exec();

    const auto &entries = catalogue();
    homeInterface = new Home_Widget(this);
    SoftwarePage **pages[] = {&ClassIsland_software,      &Class_Widgets_software,
                              &ZongziTEK_software,        &ElectronClassSchedule_software,
                              &Sticky_attention_software, &dsz_exam_showboard,
                              &Inkeys_software,           &Ink_Canvas_software,
                              &Ris_ClassTool_software};
    for (size_t i = 0; i < std::size(pages); ++i) {
        *pages[i] = new SoftwarePage(entries[i], this);
        (*pages[i])->setObjectName(entries[i].navigation_name);
    }
    settingInterface = new setting_Widget(this);
    settingInterface->setObjectName(QStringLiteral("settingInterface"));
    aboutInterface = new SoftwarePage(aboutEntry(), this);
    aboutInterface->setObjectName(aboutEntry().navigation_name);

    initNavigation();
    initWindow();
}

void Window::initNavigation()
{
    using fluent::NavigationZone;
    const auto page = [this](SoftwarePage *p) {
        addSubInterface(p, QIcon(p->entry().software_icon), p->entry().navigation_label,
                        NavigationZone::Scroll);
    };
    addSubInterface(homeInterface, fluent::icon(fluent::FluentIcon::Home), QStringLiteral("主页"),
                    NavigationZone::Top);
    addSeparator(NavigationZone::Top);
    page(ClassIsland_software);
    page(Class_Widgets_software);
    page(ZongziTEK_software);
    page(ElectronClassSchedule_software);
    addSeparator(NavigationZone::Scroll);
    page(Sticky_attention_software);
    page(dsz_exam_showboard);
    addSeparator(NavigationZone::Scroll);
    page(Inkeys_software);
    page(Ink_Canvas_software);
    addSeparator(NavigationZone::Scroll);
    page(Ris_ClassTool_software);
    addSeparator(NavigationZone::Bottom);
    addSubInterface(settingInterface, fluent::icon(fluent::FluentIcon::Setting),
                    QStringLiteral("设置"), NavigationZone::Bottom);
    addSubInterface(aboutInterface, fluent::icon(fluent::FluentIcon::Info),
                    aboutEntry().navigation_label, NavigationZone::Bottom);
}

void Window::initWindow()
{
    place();
    setWindowIcon(QIcon(programIconPath()));
    setWindowTitle(QStringLiteral("Korvane"));
}

Window::Placement Window::placement(const QRect &available, const QSize &wanted,
                                    const QSize &minimum, const QSize &frame)
{
    // At 200 % a 768-px screen has 364 px of room: even the minimum size gives way, or the
    // bottom of the window (and of its navigation) could never be brought on screen.
    const QSize least = fluent::fitSize(minimum, available.size(), frame);
    const QSize outer = wanted + frame;
    if (outer.width() <= available.width() && outer.height() <= available.height()) {
        // Integer halves; the available area's own origin is deliberately not added.
        return {QRect(available.width() / 2 - wanted.width() / 2,
                      available.height() / 2 - wanted.height() / 2, wanted.width(),
                      wanted.height()),
                least};
    }
    // On 1366 x 768, or 1920 x 1080 at 150 %, the halving rule puts the title bar above the
    // screen, where the window can no longer be dragged: shrink it to the area instead, and
    // keep it inside, title bar first.
    const QSize size = fluent::fitSize(wanted, available.size(), frame).expandedTo(least);
    const int x =
        available.left() + qMax(0, (available.width() - size.width() - frame.width()) / 2);
    const int y =
        available.top() + qMax(0, (available.height() - size.height() - frame.height()) / 2);
    return {QRect(QPoint(x, y), size), least};
}

void Window::place()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        setMinimumSize(defaultMinimum);
        resize(defaultSize);
        return;
    }
    // Only a shown window knows its frame. Its size() may still be the previous one right
    // after a resize, so the placement works from the size it asks for, never from size().
    const Placement target = placement(screen->availableGeometry(), defaultSize, defaultMinimum,
                                       fluent::windowFrame(this));
    setMinimumSize(target.minimum);
    resize(target.geometry.size());
    move(target.geometry.topLeft());
}

} // namespace korvane

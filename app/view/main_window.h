#pragma once

#include "kit/navigation_window.h"

#include <QPointer>
#include <QStringList>

namespace fluent {
class SplashScreen;
}

namespace korvane {

class Home_Widget;
class SoftwarePage;
class setting_Widget;

// The main window: navigation pane with the twelve pages, behind a splash screen while
// the pages are built.
class Window : public fluent::NavigationWindow
{
    Q_OBJECT

public:
    explicit Window(QWidget *parent = nullptr);

    // Length of the pause before the pages are built; tests shorten it.
    static void setStartupPause(int milliseconds);

    // Cleared when the splash screen has faded out and deleted itself.
    QPointer<fluent::SplashScreen> splashScreen;
    Home_Widget *homeInterface = nullptr;
    SoftwarePage *ClassIsland_software = nullptr;
    SoftwarePage *Class_Widgets_software = nullptr;
    SoftwarePage *ZongziTEK_software = nullptr;
    SoftwarePage *ElectronClassSchedule_software = nullptr;
    SoftwarePage *Sticky_attention_software = nullptr;
    SoftwarePage *dsz_exam_showboard = nullptr;
    SoftwarePage *Inkeys_software = nullptr;
    SoftwarePage *Ink_Canvas_software = nullptr;
    SoftwarePage *Ris_ClassTool_software = nullptr;
    setting_Widget *settingInterface = nullptr;
    SoftwarePage *aboutInterface = nullptr;

    // Shows the window in front of the others and gives it the focus; a minimised window is
    // restored to the size it had.
    void bringToFront();

    // True when the user closed the window while the pages were waiting to be built.
    bool closedDuringStartup() const { return m_closedDuringStartup; }

    // Where the window goes on a screen with the given available area: the top-left corner
    // for move() (the frame's corner), the size for resize() and the minimum size. A window
    // of the wanted size is centred by halving sizes when it fits with its frame; otherwise
    // it is shrunk to the area and placed inside it. The minimum size shrinks to the area
    // too, so the whole window can always be brought on screen.
    struct Placement
    {
        QRect geometry;
        QSize minimum;
    };
    static Placement placement(const QRect &available, const QSize &wanted, const QSize &minimum,
                               const QSize &frame);

private:
    void createSubInterface();
    void initNavigation();
    void initWindow();
    void place();
    void showReadOnlyNotice();

    bool m_closedDuringStartup = false;
};

// Builds the main window and runs the event loop until the last window has closed; returns
// at once when the window was closed during start-up.
void runMainWindow();

// A later start handed over its arguments (the program has no options): logged, and the
// main window comes to the front.
void answerLaterStart(const QStringList &arguments);

} // namespace korvane

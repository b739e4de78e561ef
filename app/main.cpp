#include "app/common/config.h"
#include "app/common/startup.h"
#include "app/view/main_window.h"
#include "kit/theme.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    korvane::prepareBeforeApplication();

    QApplication app(argc, argv);
    fluent::setTheme(korvane::cfg->theme());

    korvane::runMainWindow();
    return 0;
}

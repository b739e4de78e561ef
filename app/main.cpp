#include "app/common/config.h"
#include "app/common/single_instance.h"
#include "app/common/startup.h"
#include "app/common/sync_command.h"
#include "app/common/working_folder.h"
#include "app/view/main_window.h"
#include "kit/theme.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QProcess>

namespace {

// A later start in the same folder hands its arguments to the running program, which comes
// to the front, and ends without writing anything.
int handOver(korvane::SingleInstance &instance, int argc, char *argv[])
{
    using korvane::SingleInstance;
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // The running program answers once its start-up is done and its pages are built; on a
    // slow classroom computer that takes a while.
    switch (instance.handOver(arguments, 60000)) {
    case SingleInstance::HandOver::Taken:
        return 0;
    case SingleInstance::HandOver::LockFree:
        // It has ended meanwhile: this start begins afresh, in a process of its own.
        instance.unlock();
        return QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments,
                                       korvane::currentWorkingFolder().programFolder)
                   ? 0
                   : 1;
    case SingleInstance::HandOver::NoAnswer:
        break;
    }
    // Held by a program that does not answer: hung, or another user's on this computer.
    QMessageBox::warning(nullptr, QStringLiteral("Korvane"),
                         QStringLiteral("另一个 Korvane 正在使用文件夹 %1, 但没有响应 ✨")
                             .arg(QDir::toNativeSeparators(QDir::currentPath())));
    return 1;
}

// The program with its window: one per folder of writable files.
int runWindow(int argc, char *argv[])
{
    // Taken before start-up writes anything: a second program never writes the settings
    // file or the log.
    korvane::SingleInstance instance(QDir::currentPath());
    if (!instance.tryLock())
        return handOver(instance, argc, argv);

    korvane::prepareBeforeApplication();
    {
        QApplication app(argc, argv);
        fluent::setTheme(korvane::cfg->theme());
        QObject::connect(&instance, &korvane::SingleInstance::argumentsReceived,
                         &korvane::answerLaterStart);
        instance.listen();
        korvane::runMainWindow();
        instance.stopListening();
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Lines logged before the log opens wait for it; a start that hands over drops them.
    korvane::holdLog();
    korvane::settleWorkingFolder();

    // Modes without a window go here, before the window's guard: they take no lock of the
    // window's and are never handed to a running window.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (korvane::isWindowlessStart(arguments))
        return korvane::runWindowless(argc, argv);

    return runWindow(argc, argv);
}
